// SPDX-License-Identifier: GPL-3.0-or-later
// The window while a run of files decodes: it keeps answering (events every ~20 ms), tells how
// far the run has come on the status line (about every 100 ms) and shows the records decoded so
// far: at once when the first come, then about every 250 ms, so a long open shows its data early
// and a redraw never costs more than a small share of the time.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "decoder/record_table.h"

namespace velmora4 {

class DecodingPace {
 public:
  struct Hooks {
    std::function<void(const QString& text)> progress;  // the status line
    std::function<void(bool first)> showSoFar;          // first: the run's first records are there
  };

  // `bytesTotal`: the run's files together, 0 when not known (a pipe among them).
  DecodingPace(const DecodingState& state, std::uint64_t bytesTotal, Hooks hooks);
  DecodingPace(const DecodingPace&) = delete;
  DecodingPace& operator=(const DecodingPace&) = delete;

  void beginFile(const std::string& path);
  void endFile(std::uint64_t bytesRead);
  // After a frame, or with the bytes of the current file done so far.
  void tick();
  void tick(std::uint64_t fileBytesDone);
  // The bytes of the current file read so far, from a read that is not in pieces.
  void bytesRead(std::uint64_t fileBytesDone) { fileBytes_ = fileBytesDone; }

 private:
  void showFirst();

  const DecodingState& state_;
  const std::uint64_t bytesTotal_;
  Hooks hooks_;
  std::string name_;               // UTF-8
  std::uint64_t bytesBefore_ = 0;  // of the files done
  std::uint64_t fileBytes_ = 0;
  bool shown_ = false;
  int shownCount_ = 0;
  QElapsedTimer sinceStart_;
  QElapsedTimer sinceYield_;
  QElapsedTimer sinceProgress_;
  QElapsedTimer sinceShown_;
};

}  // namespace velmora4
