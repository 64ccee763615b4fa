// SPDX-License-Identifier: GPL-3.0-or-later
// The de-framer works on large blocks: a vector scan finds each FEND and FESC, and the bytes
// between them are copied in one piece, so no work is done per byte beyond that scan.
#include "decoder/kiss_decoder.h"
#include "decoder/stamp_time.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "decoder/field_catalogue.h"
#include "decoder/frame_fields.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora4 {

DecodeCounts& DecodeCounts::operator+=(const DecodeCounts& other) {
  telemetryFrames += other.telemetryFrames;
  stampFrames += other.stampFrames;
  framesCutOff += other.framesCutOff;
  shortFrames += other.shortFrames;
  brokenEscapes += other.brokenEscapes;
  beyondCapacity += other.beyondCapacity;
  leftOutForMemory += other.leftOutForMemory;
  oversizedFrames += other.oversizedFrames;
  framesCutAtLimit += other.framesCutAtLimit;
  return *this;
}

bool TableSink::keepFrame(std::span<const std::uint8_t, kTelemetryFrameLength> frame, std::string_view stamp) {
  if (state_.recordCount >= state_.recordCapacity || state_.tableOutOfMemory) return false;
  // What the table holds beyond the count is an earlier run's.
  if (state_.RecordTable.size() != state_.recordCount) state_.RecordTable.truncate(state_.recordCount);
  if (!state_.RecordTable.append(frame, stamp)) {
    state_.tableOutOfMemory = true;
    return false;
  }
  ++state_.recordCount;
  return true;
}

namespace {

constexpr std::size_t kReadBlockSize = std::size_t{1} << 20;
constexpr std::int16_t kFrameLengthMax = 32767;

// The first FEND or FESC in [p, end), or end. Sixteen bytes at a time where SSE2 is there.
inline const std::uint8_t* findFendOrFesc(const std::uint8_t* p, const std::uint8_t* end) {
#if defined(__SSE2__)
  const __m128i fend = _mm_set1_epi8(static_cast<char>(kFend));
  const __m128i fesc = _mm_set1_epi8(static_cast<char>(kFesc));
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, fend), _mm_cmpeq_epi8(v, fesc))));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  while (p < end && *p != kFend && *p != kFesc) ++p;
  return p;
}


// A copy of at most a frame's length. The compiler would inline memcpy of such a bounded size
// as "rep movs", whose start-up cost dominates runs this short.
inline void copyRun(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
#if defined(__SSE2__)
  if (n >= 16) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    }
    if (i < n) {  // the last 16 bytes, overlapping what was copied
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 16)));
    }
    return;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
}

class KissReader {
 public:
  KissReader(DecodingState& state, const DecodeOptions& options, FileOutcome& outcome)
      : state_(state),
        tableSink_(state),
        sink_(options.sink ? *options.sink : tableSink_),
        keepsFrames_(sink_.keepsFrames()),
        onFrame_(options.onFrame),
        stop_(options.stop),
        onWarning_(options.onWarning),
        outcome_(outcome) {
    state_.escapePending = false;
  }

  // Feeds the next bytes of the file; `offset` is the file offset of bytes[0].
  void feed(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t offset) {
    if (p == end) return;
    const std::uint8_t* const base = p;
    const auto at = [&](const std::uint8_t* q) { return offset + static_cast<std::uint64_t>(q - base); };
    if (!started_) {
      // Bytes before the first FEND belong to no frame.
      const auto* fend = static_cast<const std::uint8_t*>(std::memchr(p, kFend, static_cast<std::size_t>(end - p)));
      const auto noise = static_cast<std::size_t>((fend ? fend : end) - p);
      outcome_.noiseBytes += noise;
      const std::size_t kept = std::min(noise, PassedOverFrame::kKeptBytes - noiseHead_.size());
      noiseHead_.insert(noiseHead_.end(), p, p + kept);
      if (!fend) return;
      started_ = true;
      noteNoise();
      beginFrame(at(fend));
      p = fend + 1;
    }
    while (p < end) {
      if (state_.escapePending && *p != kFend) {  // a FEND ends the frame, escape or not
        state_.escapePending = false;
        const std::uint8_t b = *p++;
        if (b == kTfend) {
          put(kFend);
        } else if (b == kTfesc) {
          put(kFesc);
        } else {
          warn(FrameProblem::BrokenEscape, at(p) - 2);
          if (b == kFesc) {
            state_.escapePending = true;  // the first FESC is dropped; this one starts anew
          } else {
            put(b);
          }
        }
        continue;
      }
      const std::uint8_t* special = findFendOrFesc(p, end);
      putRun(p, special);
      if (special == end) return;
      if (*special == kFend) {
        // A frame without escapes that began in this block lies here whole: its fields are read
        // from the block, not from the buffer the copy is still being stored to.
        const bool whole = ownBytes_ == static_cast<std::uint64_t>(special - p) && !state_.escapePending;
        closeFrame(at(special), whole ? p : &state_.FrameBuffer[1]);
        if (outcome_.stopped) return;
        // FEND FEND, as between the frames of most logs: an empty frame, which only leaves its
        // length and its FEND in the frame buffer.
        while (end - special > 1 && special[1] == kFend) {
          ++special;
          state_.frameLength = 1;
          state_.FrameBuffer[1] = kFend;
        }
        beginFrame(at(special));
      } else {
        state_.escapePending = true;
      }
      p = special + 1;
    }
  }

  // The stamp frame last seen, as the next telemetry frame would take it.
  [[nodiscard]] const std::string& pendingStamp() const { return pendingStamp_; }
  // Starts with the stamp of an earlier part of the same file.
  void setPendingStamp(std::string stamp) {
    pendingStamp_ = std::move(stamp);
    ++stampVersion_;
  }

  // Ends the file: a frame still open was cut off.
  void finish(std::uint64_t endOffset) {
    if (!started_) noteNoise();
    if (started_ && endOffset > frameStart_ + 1) {
      warn(FrameProblem::CutOff, frameStart_);
      keepPassedOverBytes(&state_.FrameBuffer[1]);
    }
    state_.escapePending = false;
  }

 private:
  void beginFrame(std::uint64_t fendOffset) {
    frameStart_ = fendOffset;
    ownBytes_ = 0;  // frameLength keeps the last closed frame's length until this one closes
    frameEntries_ = outcome_.passedOver.size();
  }

  // The current frame's passed-over entries, made when it was warned of, take its bytes once
  // they are all known: at its closing FEND or at the end of the file. `own` holds what the
  // buffer keeps of them.
  [[gnu::cold]] void keepPassedOverBytes(const std::uint8_t* own) {
    const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(ownBytes_, kFrameBufferSize));
    for (std::size_t i = frameEntries_; i < outcome_.passedOver.size(); ++i) {
      outcome_.passedOver[i].length = ownBytes_;
      outcome_.passedOver[i].bytes.assign(own, own + kept);
    }
    frameEntries_ = outcome_.passedOver.size();
  }

  void put(std::uint8_t b) {
    ++ownBytes_;
    if (ownBytes_ <= kFrameBufferSize) state_.FrameBuffer[ownBytes_] = b;
  }

  void putRun(const std::uint8_t* p, const std::uint8_t* end) {
    const auto n = static_cast<std::uint64_t>(end - p);
    if (ownBytes_ < kFrameBufferSize) {
      const auto room = static_cast<std::uint64_t>(kFrameBufferSize) - ownBytes_;
      copyRun(&state_.FrameBuffer[ownBytes_ + 1], p, static_cast<std::size_t>(std::min(n, room)));
    }
    ownBytes_ += n;
  }

  // `own` holds the frame's bytes from position 1 on, as many as the buffer keeps of them.
  void closeFrame(std::uint64_t fendOffset, const std::uint8_t* own) {
    if (state_.escapePending) {
      // FESC right before the closing FEND: the FESC is dropped.
      warn(FrameProblem::BrokenEscape, fendOffset - 1);
      state_.escapePending = false;
    }
    const std::uint64_t length = ownBytes_;
    state_.frameLength = static_cast<std::int16_t>(std::min<std::uint64_t>(length + 1, kFrameLengthMax));
    if (length + 1 <= kFrameBufferSize) state_.FrameBuffer[length + 1] = kFend;
    if (length == 0) {  // FEND FEND: an empty frame (one with a lone FESC is passed over, bytes none)
      frameEntries_ = outcome_.passedOver.size();
      return;
    }
    if (length > kFrameBufferSize) warn(FrameProblem::Oversized, frameStart_);

    if (own[0] == kStampMarker) {
      ++outcome_.counts.stampFrames;
      const auto textLength = static_cast<std::size_t>(std::min<std::uint64_t>(length, kFrameBufferSize));
      const std::string_view text(reinterpret_cast<const char*>(own), textLength);
      // A stamp ends with "UTC" as a rule; only the rest are searched.
      if (text.ends_with("UTC") || text.find("UTC") != std::string_view::npos) {
        pendingStamp_.assign(text);
        ++stampVersion_;
      } else {
        pendingStamp_.clear();
        ++stampVersion_;
      }
    } else if (length >= kTelemetryFrameLength && own[kTelemetryMarkerPosition - 1] == kStampMarker) {
      ++outcome_.counts.telemetryFrames;
      if (keepsFrames_) {
        sink_.frameAt(frameStart_);
        if (!sink_.keepFrame(std::span<const std::uint8_t, kTelemetryFrameLength>(own, kTelemetryFrameLength),
                             pendingStamp_)) {
          leftOut();
        }
      } else if (TelemetryRecord* r = sink_.nextRecord()) {
        // A sink that hands out the same record each time already holds the stamp in it
        // unless a stamp frame came since: most frames then copy no stamp.
        if (r != lastRecord_ || stampVersion_ != lastRecordStampVersion_) {
          r->stamp.assign(pendingStamp_);
          lastRecord_ = r;
          lastRecordStampVersion_ = stampVersion_;
        }
        if (r->source.size() == kSourceLength) {
          std::memcpy(r->source.data(), own + 1, kSourceLength);  // no call for a known length
        } else {
          r->source.assign(reinterpret_cast<const char*>(own + 1), kSourceLength);
        }
        decodeFields(own, r->values.data());
        sink_.recordDone();
      } else {
        warn(FrameProblem::BeyondCapacity, frameStart_);
      }
    } else if (length < kTelemetryFrameLength &&
               (length < kTelemetryMarkerPosition || own[kTelemetryMarkerPosition - 1] == kStampMarker)) {
      // A frame of another kind is no fault; one that may have been telemetry but is too short is.
      warn(FrameProblem::ShortFrame, frameStart_);
    }
    if (outcome_.passedOver.size() > frameEntries_) keepPassedOverBytes(own);
    if (onFrame_) onFrame_();
    if (stop_ && *stop_) outcome_.stopped = true;
  }

  // A telemetry frame the sink did not keep: beyond the capacity, or no memory for it (one
  // failure, not a warning per frame).
  [[gnu::cold]] void leftOut() {
    if (sink_.outOfMemory()) {
      ++outcome_.counts.leftOutForMemory;
    } else {
      warn(FrameProblem::BeyondCapacity, frameStart_);
    }
  }

  void noteNoise() {
    if (outcome_.noiseBytes == 0) return;
    if (outcome_.passedOver.size() < FileOutcome::kMaxPassedOver) {
      outcome_.passedOver.push_back({FrameProblem::Noise, 0, outcome_.noiseBytes, std::move(noiseHead_)});
    }
    if (onWarning_) onWarning_({FrameProblem::Noise, 0, outcome_.noiseBytes});
  }

  [[gnu::cold]] void warn(FrameProblem problem, std::uint64_t offset) {
    DecodeCounts& c = outcome_.counts;
    switch (problem) {
      case FrameProblem::CutOff: ++c.framesCutOff; break;
      case FrameProblem::ShortFrame: ++c.shortFrames; break;
      case FrameProblem::BrokenEscape: ++c.brokenEscapes; break;
      case FrameProblem::BeyondCapacity: ++c.beyondCapacity; break;
      case FrameProblem::Oversized: ++c.oversizedFrames; break;
      case FrameProblem::Noise: break;
    }
    if (outcome_.warnings.size() < FileOutcome::kMaxWarnings) outcome_.warnings.push_back({problem, offset});
    const bool passedOver = passesOver(problem);
    if (passedOver && outcome_.passedOver.size() < FileOutcome::kMaxPassedOver) {
      // Its bytes come when the frame ends.
      outcome_.passedOver.push_back({problem, offset, 0, {}, stampMilliseconds(pendingStamp_), frameStart_});
    }
    if (onWarning_) onWarning_({problem, offset, 0, stampMilliseconds(pendingStamp_), frameStart_});
  }

  DecodingState& state_;
  TableSink tableSink_;
  RecordSink& sink_;
  const bool keepsFrames_;
  const std::function<void()>& onFrame_;
  const bool* stop_;
  const std::function<void(const FrameWarning&)>& onWarning_;
  FileOutcome& outcome_;
  bool started_ = false;
  std::uint64_t frameStart_ = 0;  // file offset of the FEND that opened the current frame
  std::uint64_t ownBytes_ = 0;    // decoded bytes of the current frame, stored or not
  std::size_t frameEntries_ = 0;  // the current frame's passed-over entries begin here
  std::vector<std::uint8_t> noiseHead_;  // the first bytes before the first FEND
  std::string pendingStamp_;      // one file's: a stamp never carries over to the next file
  std::uint64_t stampVersion_ = 0;  // counts changes of pendingStamp_
  const TelemetryRecord* lastRecord_ = nullptr;  // the record last given a stamp, and when
  std::uint64_t lastRecordStampVersion_ = 0;
};

}  // namespace

FileOutcome DecodeLogFile(DecodingState& state, const std::string& path, const DecodeOptions& options) {
  InputFile input(path);
  return DecodeLogFile(state, input, options);
}

FileOutcome DecodeLogFile(DecodingState& state, InputFile& input, const DecodeOptions& options) {
  FileOutcome outcome;
  if (!input.isOpen()) {
    outcome.error = input.error();
    return outcome;
  }
  outcome.opened = true;
  if (options.sink == nullptr) {
    // Room for as many records as the file can hold, so that a long run is never moved.
    if (const auto size = input.regularFileSize()) {
      const std::uint64_t most = *size / (kTelemetryFrameLength + 1) + 1;  // frames sharing their FENDs
      state.RecordTable.truncate(state.recordCount);
      const auto room = static_cast<std::uint64_t>(std::max(state.recordCapacity - state.recordCount, 0));
      (void)state.RecordTable.reserve(state.recordCount + static_cast<int>(std::min(most, room)));  // a hint
    }
  }
  std::vector<std::uint8_t> block(kReadBlockSize);
  KissReader reader(state, options, outcome);
  const auto keepWaiting = [&options] {
    if (options.onFrame) options.onFrame();
    return !(options.stop && *options.stop);
  };
  for (;;) {
    const InputFile::ReadResult read = input.read(block, keepWaiting);
    if (read.stopped) {
      outcome.stopped = true;
      return outcome;
    }
    if (!read.error.empty()) {
      outcome.error = read.error;
      break;
    }
    if (read.size == 0) break;
    reader.feed(block.data(), block.data() + read.size, outcome.bytesRead);
    outcome.bytesRead += read.size;
    if (options.onBlock) options.onBlock(outcome.bytesRead);
    if (options.onFrame) options.onFrame();  // also between blocks of a frameless stretch
    if (outcome.stopped || (options.stop && *options.stop)) {
      outcome.stopped = true;
      return outcome;
    }
  }
  reader.finish(outcome.bytesRead);
  return outcome;
}

struct KissStream::Impl {
  Impl(DecodingState& state, DecodeOptions opts, std::uint64_t offset)
      : options(std::move(opts)), reader(state, options, outcome), startOffset(offset) {
    outcome.opened = true;
  }
  DecodeOptions options;  // before the reader, which refers to it
  FileOutcome outcome;
  KissReader reader;
  std::uint64_t startOffset;
};

KissStream::KissStream(DecodingState& state, DecodeOptions options, std::uint64_t startOffset,
                       std::string initialStamp)
    : impl_(std::make_unique<Impl>(state, std::move(options), startOffset)) {
  if (!initialStamp.empty()) impl_->reader.setPendingStamp(std::move(initialStamp));
}
KissStream::~KissStream() = default;

void KissStream::feed(std::span<const std::uint8_t> bytes) {
  impl_->reader.feed(bytes.data(), bytes.data() + bytes.size(), impl_->startOffset + impl_->outcome.bytesRead);
  impl_->outcome.bytesRead += bytes.size();
}

void KissStream::countFramesCut(std::size_t n) { impl_->outcome.counts.framesCutAtLimit += n; }

void KissStream::finish() { impl_->reader.finish(impl_->startOffset + impl_->outcome.bytesRead); }

const std::string& KissStream::pendingStamp() const { return impl_->reader.pendingStamp(); }

const FileOutcome& KissStream::outcome() const { return impl_->outcome; }

FileOutcome decodeLogBytes(DecodingState& state, std::span<const std::uint8_t> bytes,
                           const DecodeOptions& options) {
  FileOutcome outcome;
  outcome.opened = true;
  KissReader reader(state, options, outcome);
  reader.feed(bytes.data(), bytes.data() + bytes.size(), 0);
  outcome.bytesRead = bytes.size();
  if (!outcome.stopped) reader.finish(outcome.bytesRead);
  return outcome;
}

}  // namespace velmora4
