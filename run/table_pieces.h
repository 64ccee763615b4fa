// SPDX-License-Identifier: GPL-3.0-or-later
// A large log file decoded into the record table on every core: each piece's records are kept
// as their frames' own bytes in the piece's text, and the calling thread appends them to the
// table in file order, so the table ends as one thread would have left it.
#pragma once

#include <cstdint>
#include <optional>

#include "decoder/kiss_decoder.h"
#include "run/parallel_decode.h"

namespace velmora4 {

// Smaller files are decoded on one thread: for them, starting threads costs more than it wins.
inline constexpr std::uint64_t kTablePiecesFrom = std::uint64_t{8} << 20;

// Decodes `input` into the state's table from recordCount + 1 on, up to recordCapacity, when it
// is a regular file of at least `from` bytes; no value otherwise (a pipe, a FIFO, a small file).
// The records, counts and warnings are those of DecodeLogFile with the state's TableSink.
[[nodiscard]] std::optional<FileOutcome> decodeIntoTableInPieces(DecodingState& state, const InputFile& input,
                                                                 const PieceOptions& options = {},
                                                                 std::uint64_t from = kTablePiecesFrom);

}  // namespace velmora4
