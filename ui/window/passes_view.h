// SPDX-License-Identifier: GPL-3.0-or-later
// The run's passes and how good each was, in a window of its own beside the main window:
// one row per pass with the figures the command line's --passes writes. Choosing a row tells
// which records the pass holds, for the chart to zoom to.
#pragma once

#include <QString>
#include <QStringList>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "decoder/pass_table.h"

class QLabel;
class QTableWidget;

namespace velmora4 {

// The columns of the pass table as people read it, and a pass's cells: times as the stamps
// read, seconds with three decimals and the locale's separator, a figure that does not exist
// left empty.
[[nodiscard]] const QStringList& passColumns();
[[nodiscard]] QStringList passCells(const PassFigures& p);

// Where the passes window goes: below the main window where the screen has room, else at the
// screen's foot, at the main window's left edge; never past an edge of `screen` (its available
// part), and no larger than it. A window not shown yet has no frame: it will get one like the main
// window's (`mainFrame` around `mainClient`: title bar and borders), which must fit too. `at` is
// for move() (the frame's corner), `size` for resize() (the client area's).
struct SidePlace {
  QPoint at;
  QSize size;
  friend bool operator==(const SidePlace&, const SidePlace&) = default;
};
[[nodiscard]] SidePlace passesPlace(const QRect& mainFrame, const QRect& mainClient, const QSize& size,
                                    const QRect& screen);

class PassesView final : public QWidget {
 public:
  explicit PassesView(QWidget* owner);
  PassesView(const PassesView&) = delete;
  PassesView& operator=(const PassesView&) = delete;

  // The passes of the run; `damageLeftOut` damaged frames the run counted but did not keep,
  // which no pass can show.
  void setPasses(std::vector<PassFigures> passes, std::uint64_t damageLeftOut);
  [[nodiscard]] const std::vector<PassFigures>& passes() const { return passes_; }
  // A row chosen: the first and the last record of its pass.
  std::function<void(int firstRecord, int lastRecord)> onChosen;

  // What the view shows, as the user reads it: the header, then a line per pass, cells apart
  // by "|".
  [[nodiscard]] QStringList lines() const;
  void choose(int row);

 private:
  QTableWidget* table_;
  QLabel* note_;
  std::vector<PassFigures> passes_;
  int chosen_ = -1;  // the row last chosen: a selection set again does not zoom again
  bool filling_ = false;  // a selection changed by a new list is no choice
};

}  // namespace velmora4
