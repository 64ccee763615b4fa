// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/station_merge.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <limits>
#include <string_view>

#include "decoder/frame_fields.h"
#include "decoder/stamp_time.h"

namespace velmora4 {
namespace {

constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

}  // namespace

// Keeps one file's frames with their stamps, offsets and times.
class StationMerge::FileSink final : public RecordSink {
 public:
  FileSink(StationMerge& merge, std::uint32_t file) : merge_(merge), file_(file) {}
  TelemetryRecord* nextRecord() override { return nullptr; }
  void recordDone() override {}
  [[nodiscard]] bool keepsFrames() const override { return true; }
  void frameAt(std::uint64_t offset) override { offset_ = offset; }
  bool keepFrame(TelemetryFrame frame, std::string_view stamp) override {
    const std::optional<std::int64_t> ms = stampMilliseconds(stamp);
    if (ms) lastTime_ = *ms;
    Heard& h = merge_.heard_.emplace_back();
    std::copy(frame.begin(), frame.end(), h.bytes.begin());
    // Frames under one stamp share its text.
    if (!haveStamp_ || merge_.stampOf(lastStamp_) != stamp) {
      lastStamp_.stampAt = merge_.stampTexts_.size();
      lastStamp_.stampLength = static_cast<std::uint32_t>(stamp.size());
      merge_.stampTexts_.append(stamp);
      haveStamp_ = true;
    }
    h.stampAt = lastStamp_.stampAt;
    h.stampLength = lastStamp_.stampLength;
    h.time = lastTime_;
    h.ownTime = ms.has_value();
    h.file = file_;
    h.offset = offset_;
    ++merge_.stations_[file_].frames;
    return true;
  }
  [[nodiscard]] std::int64_t lastTime() const { return lastTime_; }

 private:
  StationMerge& merge_;
  std::uint32_t file_;
  std::uint64_t offset_ = 0;
  std::int64_t lastTime_ = kNoTime;  // a record without a usable stamp takes the one before it
  Heard lastStamp_{};
  bool haveStamp_ = false;
};

// Hands the frames on to the sink of the file being read.
class StationMerge::RunSink final : public RecordSink {
 public:
  explicit RunSink(StationMerge& merge) : merge_(merge) {}
  TelemetryRecord* nextRecord() override { return nullptr; }
  void recordDone() override {}
  [[nodiscard]] bool keepsFrames() const override { return true; }
  void frameAt(std::uint64_t offset) override { merge_.sinkFor(merge_.currentFile_).frameAt(offset); }
  bool keepFrame(TelemetryFrame frame, std::string_view stamp) override {
    if (merge_.skipped_[merge_.currentFile_]) return true;
    return merge_.sinkFor(merge_.currentFile_).keepFrame(frame, stamp);
  }

 private:
  StationMerge& merge_;
};

StationMerge::StationMerge(std::size_t files, double windowSeconds)
    : windowMs_(std::llround(std::max(windowSeconds, 0.0) * 1000.0)),
      runSink_(std::make_unique<RunSink>(*this)),
      skipped_(files, false),
      stations_(files) {
  for (std::size_t k = 0; k < files; ++k) sinks_.push_back(std::make_unique<FileSink>(*this, static_cast<std::uint32_t>(k)));
}

RecordSink& StationMerge::runSink() { return *runSink_; }

void StationMerge::skipFile(std::uint32_t file) { skipped_.at(file) = true; }

void StationMerge::nextFile() {
  if (fileBegun_) ++currentFile_;
  fileBegun_ = true;
}

StationMerge::~StationMerge() = default;

RecordSink& StationMerge::sinkFor(std::uint32_t file) { return *sinks_.at(file); }

void StationMerge::addDamaged(std::uint32_t file, std::uint64_t frameOffset, std::optional<std::int64_t> stampMs) {
  if (skipped_.at(file)) return;
  const std::int64_t time = stampMs.value_or(sinks_.at(file)->lastTime());
  if (!damage_.empty()) {
    Damage& last = damage_.back();
    if (last.file == file && last.lastFrameOffset == frameOffset) return;  // another broken escape of it
    if (last.file == file && last.time == time && last.stampMs == stampMs) {
      ++last.frames;
      last.lastFrameOffset = frameOffset;
      return;
    }
  }
  damage_.push_back({time, stampMs, file, 1, frameOffset});
}

bool StationMerge::finish(const std::function<bool()>& keepGoing) {
  // Stable: equal times keep the files' order, and each file its own. The frames stay where
  // they are; their order is sorted.
  std::vector<std::size_t> order(heard_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) { return heard_[a].time < heard_[b].time; });
  std::stable_sort(damage_.begin(), damage_.end(), [](const Damage& a, const Damage& b) { return a.time < b.time; });
  kept_.clear();
  more_.clear();
  const auto bytesOf = [this](std::size_t h) {
    return std::string_view(reinterpret_cast<const char*>(heard_[h].bytes.data()), kTelemetryFrameLength);
  };
  // Copies are looked for among frames of the same bytes only, so the frames are taken a group
  // of equal bytes at a time, each group in time order, and what is kept is put back in time
  // order after. Grouping by sorting, not by a map of lists, keeps no memory per frame: millions
  // of them cost no time to free.
  struct ByBytes {
    std::size_t hash;
    std::size_t place;  // in `order`
  };
  std::vector<ByBytes> groups;
  groups.reserve(order.size());
  std::vector<std::size_t> placeOfKept;  // each kept frame's place in `order`
  // Frames before their file's first usable stamp come first in `order`; they are grouped apart
  // and matched by their order alone.
  const std::size_t firstTimed = static_cast<std::size_t>(
      std::find_if(order.begin(), order.end(), [this](std::size_t h) { return heard_[h].time != kNoTime; }) - order.begin());
  const auto timedAt = [firstTimed](const ByBytes& g) { return g.place >= firstTimed; };
  for (std::size_t n = 0; n < order.size(); ++n) groups.push_back({std::hash<std::string_view>{}(bytesOf(order[n])), n});
  std::sort(groups.begin(), groups.end(), [&](const ByBytes& a, const ByBytes& b) {
    if (timedAt(a) != timedAt(b)) return timedAt(b);
    return a.hash != b.hash ? a.hash < b.hash : a.place < b.place;
  });
  std::vector<std::size_t> same;     // the kept frames of the group's bytes, in time order
  std::vector<ByBytes> pending;     // frames of one hash still to take
  std::vector<ByBytes> otherBytes;  // frames whose bytes share the group's hash but not its bytes
  // Per file, the first of `same` it may still pair with: what lies before it this file heard
  // itself, or is out of its reach for good. So a copy pairs with at most one frame of each
  // other file, equal runs pair one to one, and each file's look moves only forward.
  std::vector<std::size_t> from(stations_.size(), 0);
  std::vector<std::uint64_t> fromGroup(stations_.size(), 0);
  std::uint64_t group = 0;
  std::size_t looked = 0;
  for (std::size_t start = 0; start < groups.size();) {
    std::size_t end = start;
    while (end < groups.size() && groups[end].hash == groups[start].hash && timedAt(groups[end]) == timedAt(groups[start])) ++end;
    // A hash shared by different bytes: each of them is a group of its own.
    pending.assign(groups.begin() + static_cast<std::ptrdiff_t>(start), groups.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
    while (!pending.empty()) {
      const std::string_view bytes = bytesOf(order[pending.front().place]);
      const bool timed = timedAt(pending.front());
      otherBytes.clear();
      same.clear();
      ++group;
      for (const ByBytes& g : pending) {
        if (looked++ % kFramesBetweenLooks == 0 && keepGoing && !keepGoing()) return false;
        const std::size_t h = order[g.place];
        if (bytesOf(h) != bytes) {
          otherBytes.push_back(g);
          continue;
        }
        const Heard& frame = heard_[h];
        if (fromGroup[frame.file] != group) {
          fromGroup[frame.file] = group;
          from[frame.file] = 0;
        }
        std::size_t& at = from[frame.file];
        // The earliest copy within the window of its latest copy so far (copies may chain);
        // frames without a time are paired by their order alone.
        while (timed && at < same.size() && frame.time - kept_[same[at]].lastTime > windowMs_) ++at;
        if (at < same.size()) {
          Kept& kept = kept_[same[at++]];
          more_.push_back({frame.file, kept.moreAt});
          kept.moreAt = static_cast<std::uint32_t>(more_.size() - 1);
          ++kept.copies;
          kept.lastTime = frame.time;
          ++stations_[frame.file].duplicates;
          continue;
        }
        same.push_back(kept_.size());
        at = same.size();
        placeOfKept.push_back(g.place);
        kept_.push_back({h, frame.time, frame.file});
      }
      pending.swap(otherBytes);
    }
  }
  // Back in time order: the kept frames as they came in the merged run.
  std::vector<std::size_t> keptOrder(kept_.size());
  std::iota(keptOrder.begin(), keptOrder.end(), std::size_t{0});
  std::sort(keptOrder.begin(), keptOrder.end(), [&](std::size_t a, std::size_t b) { return placeOfKept[a] < placeOfKept[b]; });
  std::vector<Kept> inOrder;
  inOrder.reserve(kept_.size());
  for (const std::size_t k : keptOrder) inOrder.push_back(kept_[k]);
  kept_.swap(inOrder);
  for (const Kept& k : kept_) {
    if (k.copies == 0) ++stations_[k.file].onlyHere;
  }
  // Copies that differ in a byte or two: among frames of other files within the window.
  differing_.clear();
  differingCount_ = 0;
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    if (i % kFramesBetweenLooks == 0 && keepGoing && !keepGoing()) return false;
    const Heard& b = heard_[kept_[i].heard];
    if (b.time == kNoTime) continue;
    const std::size_t nearest = i > kMostCompared ? i - kMostCompared : 0;
    for (std::size_t j = i; j-- > nearest;) {
      const Heard& a = heard_[kept_[j].heard];
      if (a.time == kNoTime || b.time - a.time > windowMs_) break;
      if (a.file == b.file) continue;
      int differ = 0;
      for (std::size_t n = 0; n < kTelemetryFrameLength && differ <= 2; ++n) differ += a.bytes[n] != b.bytes[n] ? 1 : 0;
      if (differ == 0 || differ > 2) continue;
      ++differingCount_;
      if (differing_.size() < kMostListed) differing_.push_back({a.file, a.offset, b.file, b.offset, differ});
    }
  }
  return true;
}

void StationMerge::hearersOf(const Kept& kept, std::vector<std::uint32_t>& files) const {
  files.assign(1, kept.file);
  for (std::uint32_t at = kept.moreAt; at != kNoMore; at = more_[at].before) files.push_back(more_[at].file);
  std::sort(files.begin(), files.end());
}

std::uint64_t StationMerge::replay(RecordSink* sink,
                                   const std::function<void(const std::vector<std::uint32_t>&)>& before,
                                   PassTable* passes, const std::function<bool()>& keepGoing) const {
  std::uint64_t refused = 0;
  std::size_t nextDamage = 0;
  TelemetryRecord* record = nullptr;
  std::size_t handed = 0;
  std::vector<std::uint32_t> hearers;
  for (const Kept& k : kept_) {
    if (handed++ % kFramesBetweenLooks == 0 && keepGoing && !keepGoing()) return refused;
    const Heard& h = heard_[k.heard];
    if (passes) {
      for (; nextDamage < damage_.size() && damage_[nextDamage].time <= h.time; ++nextDamage) {
        for (std::uint64_t n = 0; n < damage_[nextDamage].frames; ++n) passes->addDamaged(damage_[nextDamage].stampMs);
      }
      passes->addRecord(h.ownTime ? std::optional<std::int64_t>(h.time) : std::nullopt, k.copies);
    }
    if (before) {
      hearersOf(k, hearers);
      before(hearers);
    }
    if (sink == nullptr) continue;
    const TelemetryFrame frame(h.bytes.data(), kTelemetryFrameLength);
    if (sink->keepsFrames()) {
      sink->frameAt(h.offset);
      if (!sink->keepFrame(frame, stampOf(h))) ++refused;
      continue;
    }
    record = sink->nextRecord();
    if (record == nullptr) {
      ++refused;
      continue;
    }
    record->stamp = stampOf(h);
    record->source.assign(reinterpret_cast<const char*>(h.bytes.data()) + 1, kSourceLength);
    decodeFields(h.bytes.data(), record->values.data());
    sink->recordDone();
  }
  if (passes) {
    for (; nextDamage < damage_.size(); ++nextDamage) {
      for (std::uint64_t n = 0; n < damage_[nextDamage].frames; ++n) passes->addDamaged(damage_[nextDamage].stampMs);
    }
    passes->endFile();
  }
  return refused;
}

}  // namespace velmora4
