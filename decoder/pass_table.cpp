// SPDX-License-Identifier: GPL-3.0-or-later
#include "decoder/pass_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velmora4 {

// A pass begun without a usable stamp has neither end and so no length; with stamps, addRecord
// sets both ends together, so a start of 1000 ms and an end of 61500 ms give 60.5 seconds.
std::optional<double> PassFigures::seconds() const {
  if (!startMs || !endMs) return std::nullopt;
  return static_cast<double>(*endMs - *startMs) / 1000.0;
}

// A negative gap counts as 0, and the gap is kept in whole milliseconds: 300 seconds becomes
// 300000 ms.
PassTable::PassTable(double passGapSeconds) : gapMs_(std::llround(std::max(passGapSeconds, 0.0) * 1000.0)) {}

void PassTable::startPass(std::optional<std::int64_t> stampMs) {
  Pass pass;
  // Passes are numbered from 1 in the order they begin; records_ has already been counted up by
  // addRecord, so firstRecord is the number of the record that opens the pass.
  pass.figures.number = static_cast<int>(passes_.size()) + 1;
  pass.figures.firstRecord = records_;
  passes_.push_back(std::move(pass));
  groupMs_ = stampMs;
  // The record that opens a pass with a stamp is the first frame under that stamp; without a stamp
  // there is no group yet.
  groupFrames_ = stampMs ? 1 : 0;
}

void PassTable::addRecord(std::optional<std::int64_t> stampMs, std::uint64_t duplicates) {
  ++records_;
  if (!stampMs) {
    if (passes_.empty()) {
      startPass(std::nullopt);  // the records before the run's first usable stamp
    } else if (groupMs_) {
      // A stampless record joins the last stamp's group, so the time to the next stamp is spread
      // over it too.
      ++groupFrames_;
    }
  } else if (!groupMs_) {
    startPass(stampMs);
  } else if (*stampMs == *groupMs_) {
    ++groupFrames_;
  } else if (std::llabs(*stampMs - *groupMs_) > gapMs_) {
    // A jump beyond the gap in either direction begins a pass: with a 300000 ms gap, stamps at
    // 1000000 and then 1400000 are 400000 apart, which starts a new pass.
    startPass(stampMs);
  } else {
    // A clock set back within the gap is no silence; the pass goes on from the new stamp.
    if (*stampMs > *groupMs_) passes_.back().silences.push_back({*stampMs - *groupMs_, groupFrames_});
    groupMs_ = stampMs;
    groupFrames_ = 1;
  }
  PassFigures& p = passes_.back().figures;
  if (stampMs) {
    // The minimum and maximum, not the first and latest, because a clock set back within the gap
    // lowers a later stamp.
    p.startMs = p.startMs ? std::min(*p.startMs, *stampMs) : *stampMs;
    p.endMs = p.endMs ? std::max(*p.endMs, *stampMs) : *stampMs;
  }
  ++p.frames;
  p.lastRecord = records_;
  p.duplicates += duplicates;
  p.damaged += damageWaiting_;  // from the file's start, or under this pass's first stamp
  damageWaiting_ = 0;
  fileHasRecord_ = true;
}

void PassTable::addDamaged(std::optional<std::int64_t> stampMs) {
  const bool newPass = stampMs && groupMs_ && std::llabs(*stampMs - *groupMs_) > gapMs_;
  // Damage joins the current pass only after this file has given a record and when its stamp does
  // not open a new pass; otherwise it waits for the next record's pass.
  if (fileHasRecord_ && !passes_.empty() && !newPass) {
    ++passes_.back().figures.damaged;
  } else {
    ++damageWaiting_;
  }
}

void PassTable::endFile() {
  // Damage left waiting at the end of a file goes to the last pass; with no pass yet, it waits for
  // the next file's first record.
  if (damageWaiting_ != 0 && !passes_.empty()) {
    passes_.back().figures.damaged += damageWaiting_;
    damageWaiting_ = 0;
  }
  // Cleared so that damage at the start of the next file waits for that file's first record.
  fileHasRecord_ = false;
}

void PassTable::addDamagedAt(std::optional<std::int64_t> stampMs) {
  if (passes_.empty()) return;
  Pass* best = &passes_.front();
  // Starting one past the gap means only a pass within the gap can displace the first pass; ties
  // keep the earlier pass because the comparison is strict.
  std::int64_t bestDistance = gapMs_ + 1;
  for (Pass& pass : passes_) {
    const PassFigures& p = pass.figures;
    if (!stampMs || !p.startMs) continue;
    // Zero inside the pass's times, else the distance to its nearer end: for a pass from 1000 to
    // 5000 ms, a stamp at 7000 ms is 2000 ms away.
    const std::int64_t distance = *stampMs < *p.startMs ? *p.startMs - *stampMs
                                  : *stampMs > *p.endMs  ? *stampMs - *p.endMs
                                                         : 0;
    if (distance < bestDistance) {
      best = &pass;
      bestDistance = distance;
    }
  }
  ++best->figures.damaged;
}

namespace {

// The median of the spacings, each silence standing for as many spacings as frames it follows.
std::optional<double> medianSpacing(std::vector<std::pair<double, std::uint32_t>> spacings) {
  std::uint64_t total = 0;
  for (const auto& s : spacings) total += s.second;
  if (total == 0) return std::nullopt;
  // Sorting the pairs orders them by spacing; the counts then act as weights.
  std::sort(spacings.begin(), spacings.end());
  const auto at = [&](std::uint64_t k) {  // the k-th spacing (1 on)
    for (const auto& [value, count] : spacings) {
      if (k <= count) return value;
      k -= count;
    }
    return spacings.back().first;
  };
  // Spacings (1.0 s, 3) and (2.0 s, 1) total 4, so the median is the mean of the 2nd and 3rd, both
  // 1.0 s.
  return total % 2 == 1 ? at(total / 2 + 1) : (at(total / 2) + at(total / 2 + 1)) / 2;
}

}  // namespace

std::vector<PassFigures> PassTable::passes() const {
  std::vector<PassFigures> all;
  all.reserve(passes_.size());
  for (const Pass& pass : passes_) {
    PassFigures p = pass.figures;
    std::vector<std::pair<double, std::uint32_t>> spacings;
    for (const Silence& s : pass.silences) {
      // Each silence gives its per-frame spacing, weighted by its frames: 4000 ms over 4 frames is
      // 1.0 s, counted four times.
      spacings.emplace_back(static_cast<double>(s.ms) / 1000.0 / s.frames, s.frames);
      const double seconds = static_cast<double>(s.ms) / 1000.0;
      p.longestSilence = std::max(p.longestSilence.value_or(0.0), seconds);
    }
    p.medianSpacing = medianSpacing(std::move(spacings));
    if (p.medianSpacing && *p.medianSpacing > 0) {
      for (const Silence& s : pass.silences) {
        // This estimates how many frames the silence would have held at the median spacing: a 10 s
        // silence after 1 frame, with a median of 2 s, gives 5 heard, so 4 missed.
        const long long heard = std::llround(static_cast<double>(s.ms) / 1000.0 / *p.medianSpacing);
        if (heard > static_cast<long long>(s.frames)) p.missed += static_cast<std::uint64_t>(heard) - s.frames;
      }
    }
    all.push_back(p);
  }
  return all;
}

}  // namespace velmora4
