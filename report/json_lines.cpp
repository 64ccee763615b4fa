// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/json_lines.h"

#include <charconv>
#include <cmath>

#include "decoder/field_catalogue.h"
#include "decoder/kiss_decoder.h"
#include "decoder/stamp_time.h"
#include "report/field_keys.h"

namespace velmora4 {

namespace {

// Length of the well-formed UTF-8 sequence that starts text, 0 when none does there.
std::size_t utf8SequenceAt(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  // The lead byte sets the length: F0-F4 gives four, E0-EF three, C2-DF two, and 80-C1 none. C0
  // and C1 could only start overlong two-byte forms.
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    // Each byte after the lead must be a continuation byte of the form 10xxxxxx.
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  // Overlong forms, surrogates and code points past U+10FFFF
  if (lead == 0xE0 && byte(1) < 0xA0) return 0;
  if (lead == 0xED && byte(1) >= 0xA0) return 0;
  if (lead == 0xF0 && byte(1) < 0x90) return 0;
  if (lead == 0xF4 && byte(1) >= 0x90) return 0;
  return length;
}

void appendJsonText(std::string& out, std::string_view text, bool utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else if (u < 0x80) {
      out += c;
    } else if (const std::size_t length = utf8 ? utf8SequenceAt(text.substr(i)) : 0; length != 0) {
      out.append(text, i, length);
      i += length - 1;
    } else {  // ISO-8859-1 to UTF-8: two bytes
      // Any other byte is taken as a Latin-1 code point: 0xE9 gives C3 A9.
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  out += '"';
}

}  // namespace

void appendJsonString(std::string& out, std::string_view latin1) { appendJsonText(out, latin1, false); }

void appendJsonName(std::string& out, std::string_view name) { appendJsonText(out, name, true); }

void appendJsonLine(std::string& out, const TelemetryRecord& record) {
  char buffer[32];
  out += "{\"time\":";
  // to_chars writes the integer milliseconds straight into the line; an unusable stamp writes
  // null.
  if (const auto ms = stampMilliseconds(record.stamp)) {
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, *ms).ptr);
  } else {
    out += "null";
  }
  out += ",\"stamp\":";
  std::string_view stamp = record.stamp;
  // A leading kStampMarker byte is stripped, so "stamp" starts with the date.
  if (!stamp.empty() && static_cast<std::uint8_t>(stamp.front()) == kStampMarker) stamp.remove_prefix(1);
  appendJsonString(out, stamp);
  out += ",\"source\":";
  appendJsonString(out, record.source);
  const auto& keys = catalogueFieldKeys();
  for (std::size_t i = 0; i < record.values.size(); ++i) {
    const DisplayKind kind = FieldCatalogue[i].kind;
    // n/a fields get no key at all, not a null.
    if (kind == DisplayKind::NotAvailable) continue;
    const double value = record.values[i];
    out += ",\"";
    out += keys[i];
    out += "\":";
    // Checked before OnOff because NaN != 0 is true, so a NaN ON/OFF field would otherwise be
    // written as true.
    if (!std::isfinite(value)) {
      out += "null";
    } else if (kind == DisplayKind::OnOff) {
      out += value != 0 ? "true" : "false";
    } else {
      out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    }
  }
  out += "}\n";
}

void JsonLinesSink::recordDone() {
  line_.clear();
  appendJsonLine(line_, record_);
  if (heardBy_) {
    // appendJsonLine always ends with "}\n", so dropping those two characters reopens the object
    // to add heard_by.
    line_.resize(line_.size() - 2);  // the object goes on before its "}\n"
    line_ += ",\"heard_by\":[";
    for (std::size_t k = 0; k < heardBy_->size(); ++k) {
      if (k != 0) line_ += ',';
      appendJsonName(line_, (*heardBy_)[k]);
    }
    line_ += "]}\n";
  }
  // line_ is cleared but not freed, so its capacity carries over to the next record.
  out_ << line_;
  if (flush_) out_.flush();
}

}  // namespace velmora4
