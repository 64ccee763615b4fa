// SPDX-License-Identifier: GPL-3.0-or-later
// Every FEND ends one frame and begins the next, and the byte after a FEND is never part of an
// escape, so a file can be cut at any FEND: piece k runs from the first FEND at or after its
// nominal start to the first FEND at or after its nominal end (inclusive), and the pieces
// together see every frame exactly once. A frame whose first decoded byte is 09 is a stamp frame;
// the latest one before a piece gives that piece's first records their stamp.
#include "run/parallel_decode.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora4 {
namespace {

constexpr std::size_t kExtensionBlock = std::size_t{64} << 10;
// How often a writer that waits for a piece tells its progress.
constexpr std::chrono::milliseconds kProgressTick{10};

// Takes nothing: for decoding a stamp frame alone.
class NoRecords final : public RecordSink {
 public:
  TelemetryRecord* nextRecord() override { return nullptr; }
  void recordDone() override {}
};

// The last FEND in [p, p + n), or null.
const std::uint8_t* lastFend(const std::uint8_t* p, std::size_t n) {
#if defined(__GLIBC__)
  return static_cast<const std::uint8_t*>(::memrchr(p, kFend, n));
#else
  for (const std::uint8_t* q = p + n; q != p;) {
    if (*--q == kFend) return q;
  }
  return nullptr;
#endif
}

struct Piece {
  std::uint64_t start = 0;  // nominal range [start, end)
  std::uint64_t end = 0;
  bool published = false;   // stampStart is known
  std::optional<std::uint64_t> stampStart;  // the FEND opening the piece's last stamp frame
  bool done = false;
  std::string text;
  FileOutcome outcome;
};

class PieceRun {
 public:
  PieceRun(const InputFile& input, std::uint64_t size, const TextSinkFactory& makeSink, const PieceOptions& options)
      : input_(input), size_(size), makeSink_(makeSink), options_(options) {
    const std::size_t pieceSize = std::max<std::size_t>(options.pieceSize, 1);
    for (std::uint64_t start = 0; start < size; start += pieceSize) {
      Piece& piece = pieces_.emplace_back();
      piece.start = start;
      piece.end = std::min<std::uint64_t>(start + pieceSize, size);
    }
    unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
    threads_ = std::clamp<unsigned>(threads, 1, static_cast<unsigned>(std::max<std::size_t>(pieces_.size(), 1)));
    window_ = 2 * std::size_t{threads_};
  }

  FileOutcome run(const PieceWriter& write) {
    FileOutcome outcome;
    outcome.opened = true;
    Workers workers(*this);  // ended and joined however the run ends, a throwing writer too
    DecodingState ownState;  // for a piece decoded again on this thread
    Buffers ownBuffers;
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
      Piece& piece = pieces_[k];
      if (workers.none()) {  // no thread could be had: this one decodes
        decodePiece(piece, k, ownState, ownBuffers);
        piece.done = true;
      }
      if (!waitUntilDone(piece, outcome)) {
        outcome.stopped = true;
        break;
      }
      rethrowWorkerFailure();
      bool stopped = false;
      while (piece.outcome.error.empty()) {
        if (options_.stop && *options_.stop) {
          stopped = true;
          break;
        }
        const PieceVerdict verdict = write(piece.text);
        if (verdict != PieceVerdict::DecodeAgain) {
          stopped = verdict == PieceVerdict::Failed;
          break;
        }
        piece.text.clear();
        decodePiece(piece, k, ownState, ownBuffers);
      }
      outcome.counts += piece.outcome.counts;
      outcome.noiseBytes += piece.outcome.noiseBytes;
      for (const FrameWarning& w : piece.outcome.warnings) {
        if (outcome.warnings.size() < FileOutcome::kMaxWarnings) outcome.warnings.push_back(w);
      }
      for (PassedOverFrame& frame : piece.outcome.passedOver) {
        if (outcome.passedOver.size() < FileOutcome::kMaxPassedOver) outcome.passedOver.push_back(std::move(frame));
      }
      if (!piece.outcome.error.empty()) {
        outcome.error = piece.outcome.error;
        break;
      }
      if (stopped) {
        outcome.stopped = true;
        break;
      }
      outcome.bytesRead = piece.end;
      piece.text.clear();
      {
        std::lock_guard lock(mutex_);
        spareTexts_.push_back(std::move(piece.text));  // its room serves a later piece
        written_ = k + 1;
      }
      changed_.notify_all();
      if (options_.onProgress && !options_.onProgress(outcome) && k + 1 < pieces_.size()) {
        outcome.stopped = true;
        break;
      }
    }
    return outcome;
  }

 private:
  class Workers {
   public:
    explicit Workers(PieceRun& run) : run_(run) {
      threads_.reserve(run.threads_);
      try {
        for (unsigned i = 0; i < run.threads_ && !run.pieces_.empty(); ++i) threads_.emplace_back([&run] { run.work(); });
      } catch (const std::system_error&) {  // fewer threads than asked for
      }
    }
    ~Workers() {
      {
        std::lock_guard lock(run_.mutex_);
        run_.abort_ = true;  // ends workers that wait, when the run ended early
      }
      run_.changed_.notify_all();
      for (std::thread& t : threads_) t.join();
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    [[nodiscard]] bool none() const { return threads_.empty(); }

   private:
    PieceRun& run_;
    std::vector<std::thread> threads_;
  };

  // False when the progress hook stopped the run meanwhile. Also returns when a worker failed,
  // whose piece, or a later one, is then never done.
  bool waitUntilDone(const Piece& piece, const FileOutcome& soFar) {
    std::unique_lock lock(mutex_);
    const auto over = [&] { return piece.done || workerFailure_ != nullptr; };
    if (!options_.onProgress) {
      changed_.wait(lock, over);
      return true;
    }
    while (!changed_.wait_for(lock, kProgressTick, over)) {
      lock.unlock();
      if (!options_.onProgress(soFar)) return false;
      lock.lock();
    }
    return true;
  }

  // An exception must not leave a thread (that ends the process): a worker's, such as
  // std::bad_alloc, ends the run and is thrown again on the thread that runs it.
  void work() {
    try {
      decodePieces();
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        if (!workerFailure_) workerFailure_ = std::current_exception();
        abort_ = true;
      }
      changed_.notify_all();
    }
  }

  void rethrowWorkerFailure() {
    std::exception_ptr failure;
    {
      std::lock_guard lock(mutex_);
      failure = workerFailure_;
    }
    if (failure) std::rethrow_exception(failure);
  }

  void decodePieces() {
    DecodingState state;  // this thread's frame buffer
    Buffers buffers;
    for (;;) {
      std::size_t k = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return abort_ || next_ >= pieces_.size() || next_ < written_ + window_; });
        if (abort_ || next_ >= pieces_.size()) return;
        k = next_++;
      }
      decodePiece(pieces_[k], k, state, buffers);
      {
        std::lock_guard lock(mutex_);
        pieces_[k].done = true;
      }
      changed_.notify_all();
    }
  }

  void publish(Piece& piece, std::optional<std::uint64_t> stampStart) {
    {
      std::lock_guard lock(mutex_);
      piece.stampStart = stampStart;
      piece.published = true;
    }
    changed_.notify_all();
  }

  // A worker's reading room, kept from piece to piece.
  struct Buffers {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> block;
  };

  void decodePiece(Piece& piece, std::size_t k, DecodingState& state, Buffers& buffers) {
    piece.outcome.opened = true;
    const bool last = piece.end == size_;
    const auto nominal = static_cast<std::size_t>(piece.end - piece.start);
    // One byte more than the range: the marker after a FEND that ends it.
    std::vector<std::uint8_t>& bytes = buffers.bytes;
    bytes.resize(nominal + (last ? 0 : 1));
    if (std::string error = input_.readAt(piece.start, bytes); !error.empty()) {
      piece.outcome.error = std::move(error);
      publish(piece, std::nullopt);
      return;
    }
    std::size_t begin = 0;  // the first piece also has the bytes before the file's first FEND
    if (k != 0) {
      const void* fend = std::memchr(bytes.data(), kFend, nominal);
      if (!fend) {  // all inside a frame that an earlier piece reads
        publish(piece, std::nullopt);
        return;
      }
      begin = static_cast<std::size_t>(static_cast<const std::uint8_t*>(fend) - bytes.data());
    }
    publish(piece, lastStampStart(bytes, begin, nominal, piece.start, buffers.block));

    const std::string stamp = k == 0 ? std::string() : carriedStamp(k, state, buffers.block);
    {
      std::lock_guard lock(mutex_);
      if (!spareTexts_.empty()) {
        piece.text = std::move(spareTexts_.back());
        spareTexts_.pop_back();
      }
    }
    const std::unique_ptr<RecordSink> sink = makeSink_(piece.text);
    DecodeOptions decodeOptions;
    decodeOptions.sink = sink.get();
    KissStream stream(state, decodeOptions, piece.start + begin, stamp);
    stream.feed({bytes.data() + begin, nominal - begin});
    std::string error;
    if (last) {
      stream.finish();
    } else {
      error = feedThroughNextFend(stream, piece.end, buffers.block);
    }
    piece.outcome = stream.outcome();
    piece.outcome.error = std::move(error);
  }

  // The FEND that opens the last stamp frame in [begin, nominal) of the piece, as a file offset.
  std::optional<std::uint64_t> lastStampStart(const std::vector<std::uint8_t>& bytes, std::size_t begin,
                                              std::size_t nominal, std::uint64_t start,
                                              std::vector<std::uint8_t>& block) {
    for (std::size_t end = nominal; end > begin;) {
      const std::uint8_t* found = lastFend(bytes.data() + begin, end - begin);
      if (!found) break;
      const auto at = static_cast<std::size_t>(found - bytes.data());
      if (opensStampFrame(bytes, at, start, block)) return start + at;
      end = at;
    }
    return std::nullopt;
  }

  // Whether the frame opened by the FEND at bytes[at] is a stamp frame: its first decoded byte
  // is the marker. FESC followed by anything but TFEND or TFESC is a broken escape that the
  // decoder drops, keeping the byte after it, so "FEND FESC 09" (or a run of FESCs before the
  // 09) opens a stamp frame too, while an escaped byte (C0 or DB) never is the marker. The run
  // of FESCs may reach past the bytes read, so the file is read on from there.
  bool opensStampFrame(const std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t start,
                       std::vector<std::uint8_t>& block) {
    for (std::size_t i = at + 1; i < bytes.size(); ++i) {
      if (bytes[i] != kFesc) return bytes[i] == kStampMarker;
    }
    block.resize(kExtensionBlock);
    for (std::uint64_t from = start + bytes.size(); from < size_;) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size_ - from));
      if (!input_.readAt(from, std::span(block.data(), n)).empty()) return false;  // the decoding tells it
      for (std::size_t i = 0; i < n; ++i) {
        if (block[i] != kFesc) return block[i] == kStampMarker;
      }
      from += n;
    }
    return false;
  }

  // Feeds from `from` on up to and including the next FEND, which closes the piece's last
  // frame; at the end of the file without one, the frame was cut off.
  std::string feedThroughNextFend(KissStream& stream, std::uint64_t from, std::vector<std::uint8_t>& block) {
    block.resize(kExtensionBlock);
    for (std::uint64_t at = from; at < size_;) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size_ - at));
      if (std::string error = input_.readAt(at, std::span(block.data(), n)); !error.empty()) return error;
      const void* fend = std::memchr(block.data(), kFend, n);
      const std::size_t take =
          fend ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(fend) - block.data()) + 1 : n;
      stream.feed({block.data(), take});
      if (fend) return {};
      at += take;
    }
    stream.finish();
    return {};
  }

  // The stamp the pieces before k leave pending: that of the latest stamp frame among them.
  std::string carriedStamp(std::size_t k, DecodingState& state, std::vector<std::uint8_t>& block) {
    for (std::size_t j = k; j-- > 0;) {
      std::optional<std::uint64_t> stampStart;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return abort_ || pieces_[j].published; });
        if (abort_) return {};
        stampStart = pieces_[j].stampStart;
      }
      if (stampStart) return stampAt(*stampStart, state, block);
    }
    return {};
  }

  // Decodes the stamp frame opened by the FEND at `fendOffset`.
  std::string stampAt(std::uint64_t fendOffset, DecodingState& state, std::vector<std::uint8_t>& block) {
    NoRecords none;
    DecodeOptions decodeOptions;
    decodeOptions.sink = &none;
    KissStream stream(state, decodeOptions, fendOffset);
    stream.feed({&kFend, 1});
    if (!feedThroughNextFend(stream, fendOffset + 1, block).empty()) return {};
    return stream.pendingStamp();
  }

  const InputFile& input_;
  std::uint64_t size_;
  const TextSinkFactory& makeSink_;
  const PieceOptions& options_;
  unsigned threads_ = 1;
  std::size_t window_ = 2;  // pieces decoded ahead of the writer, at most

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Piece> pieces_;
  std::size_t next_ = 0;     // the next piece to take
  std::size_t written_ = 0;  // pieces written so far
  std::vector<std::string> spareTexts_;  // texts written out, cleared, their room kept
  bool abort_ = false;
  std::exception_ptr workerFailure_;  // the first exception a worker met
};

}  // namespace

FileOutcome decodeFileInPieces(const InputFile& input, std::uint64_t size, const TextSinkFactory& makeSink, const TextWriter& write,
                               const PieceOptions& options) {
  return decodeFileInPieces(
      input, size, makeSink,
      [&write](std::string_view text) { return write(text) ? PieceVerdict::Written : PieceVerdict::Failed; }, options);
}

FileOutcome decodeFileInPieces(const InputFile& input, std::uint64_t size, const TextSinkFactory& makeSink,
                               const PieceWriter& write, const PieceOptions& options) {
  PieceRun run(input, size, makeSink, options);
  return run.run(write);
}

}  // namespace velmora4
