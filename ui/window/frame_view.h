// SPDX-License-Identifier: GPL-3.0-or-later
// The frame view: the bytes behind the shown record. Its own bytes in hex and printable text,
// 16 to a line with their positions, each field's bytes tinted by field; hovering a byte tells
// the steps from its bytes to the value shown, hovering a value box marks that field's bytes.
// Beside them, the frames the decoder passed over; choosing one shows its bytes instead.
// A window of its own beside the main window, never modal.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "decoder/record_table.h"
#include "run/batch.h"

class QLabel;
class QListWidget;
class QScrollArea;

namespace velmora4 {

class ByteLines;

class FrameView final : public QWidget {
 public:
  explicit FrameView(QWidget* owner);
  FrameView(const FrameView&) = delete;
  FrameView& operator=(const FrameView&) = delete;

  // The record the main window shows (0: none); the view returns to it from a passed-over frame.
  void showRecord(const DecodingState& state, int recordIndex);
  // The run's passed-over frames, and how many more it did not keep; each is named by the
  // shortest ending of its path that tells it apart from the run's other files.
  void setPassedOver(std::vector<PassedOverInRun> frames, std::uint64_t leftOut,
                     const std::vector<std::string>& runFiles);
  // Marks a field's bytes (-1: none), as hovering its value box does.
  void highlightField(int field);
  // Hovering a value box marks its bytes; a double click on one calls `open` with its field.
  void followValueBoxes(const std::array<QWidget*, kFieldCount>& boxes, std::function<void(int field)> open);

  // What the view shows, as the user reads it.
  [[nodiscard]] QString title() const;
  [[nodiscard]] QStringList lines() const;  // the hex lines
  [[nodiscard]] QString readout() const;    // the hovered byte's steps
  [[nodiscard]] std::vector<int> highlighted() const;  // positions marked
  [[nodiscard]] QStringList listed() const;            // the list beside the bytes
  // Where a user points at the byte at `position` (1-based) in its hex column, in the
  // coordinates of the bytes' own widget (named FrameBytes); none when it is not shown.
  [[nodiscard]] QPoint bytePoint(int position) const;
  // A click on the list's row (0: the shown record).
  void choose(int row);

 private:
  void showChosen();
  void nameRecordRow();
  void hovered(int position);

  QLabel* title_;
  ByteLines* bytes_;
  QScrollArea* scroll_;
  QLabel* readout_;
  QListWidget* list_;
  std::array<std::uint8_t, kTelemetryFrameLength> frame_{};
  int recordIndex_ = 0;
  QString recordTitle_;
  std::vector<PassedOverInRun> passedOver_;
};

}  // namespace velmora4
