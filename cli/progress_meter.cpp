// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress_meter.h"

#include "decoder/printable.h"

#include <algorithm>
#include <chrono>

namespace velmora4 {
namespace {

// At most five redraws a second.
constexpr double kRedrawSeconds = 0.2;
constexpr int kAssumedColumns = 80;
// Carriage return, then the ANSI control sequence that clears from the cursor to the end of the
// row.
constexpr std::string_view kEraseLine = "\r\033[K";

// Only differences of these values are used, so the steady clock's epoch does not matter.
double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "é", the two bytes C3 A9,
// counts as 1.
std::size_t codePoints(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string meterLine(std::string_view name, const Progress& progress, int columns) {
  std::string shown = printable(name);
  std::string line = progressText(shown, progress);
  // The last column stays free: a full row makes some terminals wrap, and "\r" then returns
  // only to the row below.
  const std::size_t room = static_cast<std::size_t>(std::max(columns > 0 ? columns : kAssumedColumns, 2) - 1);
  const std::size_t length = codePoints(line);
  if (length <= room) return line;
  // For a line of 90 code points and room 79, drop is 12: eleven to fit and one for the "…" put in
  // their place.
  std::size_t drop = length - room + 1;  // and one for the ellipsis
  std::size_t at = 0;
  // Moves a whole code point at a time, skipping continuation bytes, so no character is cut in
  // two. Only the name is shortened, so a name shorter than `drop` leaves the line too long.
  while (at < shown.size() && drop > 0) {
    ++at;
    while (at < shown.size() && (static_cast<unsigned char>(shown[at]) & 0xC0) == 0x80) ++at;
    --drop;
  }
  return progressText("\u2026" + shown.substr(at), progress);
}

ProgressMeter::ProgressMeter(std::ostream& terminal, std::uint64_t bytesTotal, std::uint64_t drawFrom, int columns,
                             Clock clock)
    : terminal_(*terminal.rdbuf()),
      bytesTotal_(bytesTotal),
      drawFrom_(drawFrom),
      columns_(columns),
      clock_(clock ? std::move(clock) : Clock(steadySeconds)),
      start_(clock_()) {
  // unitbuf flushes after each output, so every message reaches the terminal through sync at once.
  messages_.setf(std::ios::unitbuf);
}

ProgressMeter::~ProgressMeter() { erase(); }

void ProgressMeter::update(std::string_view name, std::uint64_t bytesDone, std::uint64_t records) {
  // With an unknown total (0), drawing starts only once bytesDone reaches drawFrom, for example
  // after 8 MiB with kMeterFrom.
  if (std::max(bytesTotal_, bytesDone) < drawFrom_) return;
  const double now = clock_();
  // lastDrawn_ is empty the first time, so the first update that passes the size check always
  // draws.
  if (lastDrawn_ && now - *lastDrawn_ < kRedrawSeconds) return;
  lastDrawn_ = now;
  const Progress progress{bytesDone, bytesTotal_, records, now - start_};
  // Written over the line in place: back to its start, the text, the rest of the row cleared.
  put("\r" + meterLine(name, progress, columns_) + "\033[K");
  standing_ = true;
}

void ProgressMeter::erase() {
  if (!standing_) return;
  standing_ = false;
  put(kEraseLine);
}

void ProgressMeter::put(std::string_view text) {
  terminal_.sputn(text.data(), static_cast<std::streamsize>(text.size()));
  terminal_.pubsync();
}

ProgressMeter::ErasingBuffer::int_type ProgressMeter::ErasingBuffer::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  // The line is taken away before the message's first character lands on its row.
  meter_.erase();
  return meter_.terminal_.sputc(traits_type::to_char_type(ch));
}

std::streamsize ProgressMeter::ErasingBuffer::xsputn(const char* s, std::streamsize n) {
  meter_.erase();
  return meter_.terminal_.sputn(s, n);
}

int ProgressMeter::ErasingBuffer::sync() { return meter_.terminal_.pubsync(); }

}  // namespace velmora4
