// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a large log file on every core: the file is cut into pieces at FEND boundaries, each
// piece is decoded and turned into text on a thread of its own, and the texts are written in
// file order, so the output is the same as one thread's, in bounded memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "decoder/kiss_decoder.h"

namespace velmora4 {

// A sink that appends the text of each record it receives to `text` (a CSV line, say).
using TextSinkFactory = std::function<std::unique_ptr<RecordSink>(std::string& text)>;
// Writes the next piece of text, in file order; false stops the run (a write failed).
using TextWriter = std::function<bool(std::string_view text)>;

// What a piece writer makes of a piece's text. DecodeAgain: the sinks were made on what the
// writer knew too early (room left in a table, say), so the piece is decoded again in its turn,
// on the calling thread, through a sink made now, and written again.
enum class PieceVerdict { Written, Failed, DecodeAgain };
using PieceWriter = std::function<PieceVerdict(std::string_view text)>;

struct PieceOptions {
  unsigned threads = 0;                        // 0: one per core
  std::size_t pieceSize = std::size_t{1} << 20;  // bytes of input per piece
  const std::atomic<bool>* stop = nullptr;     // when it turns true, no further text is written
  // On the calling thread, after each piece is written and every few milliseconds while the
  // writer waits for one, with the outcome so far (bytes read up to the last piece written, its
  // counts); false stops the run. A window keeps answering here, a meter shows it.
  std::function<bool(const FileOutcome& soFar)> onProgress = {};
};

// Decodes the regular file `input` of `size` bytes (read at offsets, so its reading position is
// left alone). Records reach the sinks with the stamp that reaches into their piece
// from before it; counts and warnings equal those of DecodeLogFile. The sinks of different
// pieces run at the same time, each on its own text; the writer runs on the calling thread.
[[nodiscard]] FileOutcome decodeFileInPieces(const InputFile& input, std::uint64_t size, const TextSinkFactory& makeSink,
                                             const TextWriter& write, const PieceOptions& options = {});
[[nodiscard]] FileOutcome decodeFileInPieces(const InputFile& input, std::uint64_t size, const TextSinkFactory& makeSink,
                                             const PieceWriter& write, const PieceOptions& options = {});

}  // namespace velmora4
