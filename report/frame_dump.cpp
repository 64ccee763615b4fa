// SPDX-License-Identifier: GPL-3.0-or-later
// The steps are computed from the frame's bytes with the decoder's own reading (fieldValue) and
// the value boxes' own texts (valueText), so what they end in is what the box shows.
#include "report/frame_dump.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <ostream>

#include "decoder/frame_fields.h"
#include "decoder/kiss_decoder.h"
#include "decoder/record_table.h"
#include "decoder/value_text.h"

namespace velmora4 {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The number of frame bytes a reading takes: 2 for UInt16, 4 for a single, and 1 for a bit field.
int widthOf(FieldReading reading) {
  switch (reading) {
    case FieldReading::UInt16: return 2;
    case FieldReading::Single: return 4;
    case FieldReading::Bit: break;
  }
  return 1;
}

// The value in `digits` upper-case hex digits, after "0x".
std::string hexText(std::uint32_t value, int digits) {
  std::string text = "0x";
  // Digits go from the most significant nibble down. Value 0x3A with 4 digits gives "0x003A", so
  // the width shows the field's size.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text.push_back(kHexDigits[(value >> shift) & 0xF]);
  return text;
}

// The shortest text that reads back as the single, with the user's separator.
std::string singleText(float value, std::string_view decimalSeparator) {
  std::array<char, 64> buffer;
  // to_chars with no format gives the shortest text that reads back as the same float, always with
  // '.'. The loop below swaps that point for the user's separator.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string text;
  for (const char* p = buffer.data(); p != result.ptr; ++p) {
    if (*p == '.') {
      text.append(decimalSeparator);
    } else {
      text.push_back(*p);
    }
  }
  return text;
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool printable(std::uint8_t b) { return b >= 0x20 && b < 0x7F; }

// One byte per character as display text, blanks around it dropped (a stamp begins with its
// frame's TAB marker) and control characters shown as '.'.
std::string shownLatin1(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // Keeps the first through the last non-blank character, both included.
  text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
  std::string bytes;
  for (const char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    // C0 and C1 control characters become '.'; every other byte, Latin-1 letters included, goes on
    // to the UTF-8 conversion.
    bytes.push_back(b < 0x20 || (b >= 0x7F && b < 0xA0) ? '.' : c);
  }
  return latin1ToUtf8(bytes);
}

}  // namespace

FieldSpan fieldSpan(const FieldDescriptor& field) {
  // The span ends width-1 bytes after the start: a single at position 20 spans 20-23.
  return {field.position, field.position + widthOf(field.reading) - 1};
}

// Every catalogue field is tested. A byte of status bits falls inside several Bit fields' one-byte
// spans, so it returns several indices.
std::vector<int> fieldsAt(int position) {
  std::vector<int> fields;
  for (int i = 0; i < kFieldCount; ++i) {
    const FieldSpan span = fieldSpan(FieldCatalogue[static_cast<std::size_t>(i)]);
    if (position >= span.first && position <= span.last) fields.push_back(i);
  }
  return fields;
}

std::string fieldSteps(TelemetryFrame frame, int field, std::string_view decimalSeparator) {
  const FieldDescriptor& f = FieldCatalogue[static_cast<std::size_t>(field)];
  const FieldSpan span = fieldSpan(f);
  // value is what the decoder reads; shown is the value box's text, or empty when valueText gives
  // none.
  const double value = fieldValue(frame.data(), f);
  const std::string shown = valueText(f.kind, value, decimalSeparator).value_or("");
  std::string text(withoutTrailingBlanks(f.caption));
  text += ": ";
  if (f.reading == FieldReading::Bit) {
    // Positions are 1-based, so the frame index is one less.
    const std::uint8_t byte = frame[static_cast<std::size_t>(f.position - 1)];
    // The mask's trailing zeros give the bit number: mask 0x08 is bit 3.
    text += "byte " + std::to_string(f.position) + " = " + hexText(byte, 2) + ", bit " +
            std::to_string(std::countr_zero(f.mask)) + " = " + ((byte & f.mask) != 0 ? "1" : "0") + " = " + shown;
    return text;
  }
  // Little-endian: the byte at the last position is the most significant.
  std::uint32_t word = 0;
  // Builds the word from the last byte down. For bytes 12-13 holding 3A 1F, p = 13 gives 0x1F,
  // then p = 12 shifts it and adds 0x3A, giving 0x1F3A.
  for (int p = span.last; p >= span.first; --p) word = word << 8 | frame[static_cast<std::size_t>(p - 1)];
  const std::string reading = f.reading == FieldReading::UInt16 ? std::to_string(word)
                                                                 : singleText(std::bit_cast<float>(word), decimalSeparator);
  text += "bytes " + std::to_string(span.first) + "-" + std::to_string(span.last) + " = " +
          hexText(word, 2 * widthOf(f.reading)) + " = " + reading;
  const bool scaled = f.factor != 1 || f.divisor != 1;
  if (f.factor != 1) text += " \u00D7 " + formatPlainNumber(f.factor, decimalSeparator);
  if (f.divisor != 1) text += " / " + formatPlainNumber(f.divisor, decimalSeparator);
  const std::string unit = f.unit.empty() ? std::string() : " " + std::string(f.unit);
  // An n/a field ends with its box text after the raw steps, whatever that text is.
  if (f.kind == DisplayKind::NotAvailable) return text + unit + ", shown as " + shown;
  // The final "= shown" is dropped when it would only repeat the reading, e.g. an unscaled UInt16
  // of 7994 that the box also shows as 7994.
  if (scaled || shown != reading) text += " = " + shown;
  return text + unit;
}

std::string byteReadout(TelemetryFrame frame, int position, std::string_view decimalSeparator) {
  const std::string byte = "byte " + std::to_string(position) + ": ";
  // Bytes 2 through 1+kSourceLength hold the source. Any of them shows the whole source, read from
  // frame index 1.
  if (position >= 2 && position <= 1 + kSourceLength) {
    return byte + "part of the source " +
           shownLatin1({reinterpret_cast<const char*>(frame.data()) + 1, static_cast<std::size_t>(kSourceLength)});
  }
  if (position == kTelemetryMarkerPosition) return byte + "the telemetry marker";
  std::string text;
  for (const int field : fieldsAt(position)) {
    if (!text.empty()) text += '\n';
    text += fieldSteps(frame, field, decimalSeparator);
  }
  // A byte reaches the fallback only when no field's span covers it.
  return text.empty() ? byte + "read by no field" : text;
}

void writeHexLines(std::ostream& out, std::span<const std::uint8_t> bytes) {
  for (std::size_t start = 0; start < bytes.size(); start += kDumpBytesPerLine) {
    // n is the bytes on this line; it is under 16 only on the last line.
    const std::size_t n = std::min<std::size_t>(kDumpBytesPerLine, bytes.size() - start);
    std::string line = std::to_string(start + 1);
    // The 1-based position is right-aligned to three characters: 1, 17 and 33 become "  1", " 17"
    // and " 33".
    line.insert(0, line.size() < 3 ? 3 - line.size() : 0, ' ');
    line += "  ";
    std::string printed;
    for (std::size_t i = 0; i < kDumpBytesPerLine; ++i) {
      // An extra blank splits the 16 hex columns into two groups of 8.
      if (i == kDumpBytesPerLine / 2) line += ' ';
      if (i < n) {
        const std::uint8_t b = bytes[start + i];
        line += kHexDigits[b >> 4];
        line += kHexDigits[b & 0xF];
        line += ' ';
        printed += printable(b) ? static_cast<char>(b) : '.';
      } else {
        // Missing bytes on a short last line are padded with blanks, so the "|" text column lines
        // up with the full lines.
        line += "   ";
      }
    }
    out << line << " |" << printed << "|\n";
  }
}

std::string frameDumpTitle(long long recordIndex, std::string_view source, std::string_view stamp) {
  const std::string shownStamp = shownLatin1(stamp);
  // A stamp that is empty after trimming blanks reads "no stamp".
  return "record " + std::to_string(recordIndex) + ": " + shownLatin1(source) + ", " +
         (shownStamp.empty() ? std::string("no stamp") : shownStamp);
}

void writeFrameDump(std::ostream& out, TelemetryFrame frame, std::string_view decimalSeparator) {
  writeHexLines(out, frame);
  out << '\n';
  // Every field gets a line, in catalogue order, including those whose bytes overlap.
  for (int i = 0; i < kFieldCount; ++i) out << fieldSteps(frame, i, decimalSeparator) << '\n';
}

}  // namespace velmora4
