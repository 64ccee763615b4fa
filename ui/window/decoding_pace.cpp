// SPDX-License-Identifier: GPL-3.0-or-later
// Pacing of the window during a decoding run, by the elapsed time since each kind of work.
#include "ui/window/decoding_pace.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "run/progress_text.h"

namespace velmora4 {
namespace {

constexpr qint64 kYieldMs = 20;
constexpr qint64 kProgressMs = 100;
constexpr qint64 kShowMs = 250;

}  // namespace

DecodingPace::DecodingPace(const DecodingState& state, std::uint64_t bytesTotal, Hooks hooks)
    : state_(state), bytesTotal_(bytesTotal), hooks_(std::move(hooks)) {
  sinceStart_.start();
  sinceYield_.start();
  sinceProgress_.start();
  sinceShown_.start();
}

void DecodingPace::beginFile(const std::string& path) {
  name_ = QFileInfo(QFile::decodeName(path.c_str())).fileName().toStdString();
  fileBytes_ = 0;
}

void DecodingPace::endFile(std::uint64_t bytesRead) {
  bytesBefore_ += bytesRead;
  fileBytes_ = 0;
  shownCount_ = state_.recordCount;  // the end of a file shows the run anyway
  sinceShown_.restart();
}

void DecodingPace::tick(std::uint64_t fileBytesDone) {
  fileBytes_ = fileBytesDone;
  showFirst();  // a piece is there: its records are shown at once
  tick();
}

void DecodingPace::showFirst() {
  if (shown_ || state_.recordCount == 0) return;
  shown_ = true;
  shownCount_ = state_.recordCount;
  hooks_.showSoFar(true);
  sinceShown_.restart();
}

void DecodingPace::tick() {
  if (sinceYield_.elapsed() < kYieldMs) return;
  showFirst();
  if (sinceShown_.elapsed() >= kShowMs && state_.recordCount != shownCount_) {
    shownCount_ = state_.recordCount;
    hooks_.showSoFar(false);
    sinceShown_.restart();  // after the redraw: it never takes more than a share of the time
  }
  if (sinceProgress_.elapsed() >= kProgressMs) {
    const Progress progress{.bytesDone = bytesBefore_ + fileBytes_,
                            .bytesTotal = bytesTotal_,
                            .records = static_cast<std::uint64_t>(state_.recordCount),
                            .seconds = static_cast<double>(sinceStart_.nsecsElapsed()) / 1e9};
    hooks_.progress(QString::fromStdString(progressText(name_, progress)));
    sinceProgress_.restart();
  }
  QCoreApplication::processEvents();
  sinceYield_.restart();
}

}  // namespace velmora4
