// SPDX-License-Identifier: GPL-3.0-or-later
// Lines are built in one reused string with std::to_chars: the shortest text that reads back as
// the same double, so the database stores exactly the decoded value.
#include "report/line_protocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "decoder/field_catalogue.h"
#include "decoder/stamp_time.h"
#include "report/field_keys.h"

namespace velmora4 {
namespace {

void appendNumber(std::string& out, double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void appendInteger(std::string& out, std::uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void appendInteger(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Only n == 1 takes the singular form: 0 and 2 both use the plural.
std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

void appendTagValue(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    // Control characters, DEL and backslash each become a single "?".
    if (u < 0x20 || u == 0x7F || c == '\\') {
      out += '?';
      continue;
    }
    if (c == ',' || c == '=' || c == ' ') out += '\\';
    out += c;
  }
}

bool appendLineProtocol(std::string& out, const TelemetryRecord& record, std::int64_t milliseconds,
                        std::uint64_t seq, std::uint64_t& nonFinite, std::optional<std::size_t> heardBy) {
  // start is saved so a line that ends up with no field can be cut back off out.
  const std::size_t start = out.size();
  out += kMeasurement;
  // Tags come in key order: heard_by, then seq, then source. heard_by carries the number of files,
  // not their names.
  if (heardBy) {  // tags in the order of their keys, as the database sorts them
    out += ",heard_by=";
    appendInteger(out, *heardBy);
  }
  out += ",seq=";
  appendInteger(out, seq);
  if (!record.source.empty()) {
    out += ",source=";
    // The source is stored as Latin-1, so it is converted to UTF-8 before escaping.
    appendTagValue(out, latin1ToUtf8(record.source));
  }
  // separator is ' ' until the first field is written, splitting tags from fields, and ',' after
  // that. If it is still ' ' after the loop, no field was written.
  char separator = ' ';
  const auto& keys = catalogueFieldKeys();
  for (std::size_t i = 0; i < record.values.size(); ++i) {
    const DisplayKind kind = FieldCatalogue[i].kind;
    const double value = record.values[i];
    if (kind == DisplayKind::NotAvailable) continue;
    if (!std::isfinite(value)) {
      // The caller's counter accumulates across records; the value is skipped, not the line.
      ++nonFinite;
      continue;
    }
    out += separator;
    separator = ',';
    out += keys[i];
    out += '=';
    if (kind == DisplayKind::OnOff) {
      out += value != 0 ? "true" : "false";
    } else {
      appendNumber(out, value);
    }
  }
  if (separator == ' ') {  // no field: the protocol has no line without one
    out.resize(start);
    return false;
  }
  out += ' ';
  appendInteger(out, milliseconds);
  out += '\n';
  return true;
}

std::uint64_t TimeSeq::peek(std::int64_t time) const {
  // A kept count is the number of frames already numbered at that time, which is also the next
  // number.
  if (const auto found = counts_.find(time); found != counts_.end()) return found->second;
  // Seen perhaps, and forgotten: above every number given at a forgotten time.
  if (forgottenUpTo_ && time <= *forgottenUpTo_) return forgottenMost_;
  return 0;
}

void TimeSeq::take(std::int64_t time) {
  const std::uint64_t seq = peek(time);
  // For A A B A, the peeks give 0 1 0 2 and the stored counts become A = 3, B = 1.
  counts_[time] = seq + 1;
  if (counts_.size() <= timesKept_) return;
  // The earliest goes: every forgotten time is at or below forgottenUpTo_.
  const auto earliest = counts_.begin();
  // forgottenUpTo_ only ever rises, so every dropped time stays at or below it.
  forgottenUpTo_ = std::max(forgottenUpTo_.value_or(earliest->first), earliest->first);
  forgottenMost_ = std::max(forgottenMost_, earliest->second);
  counts_.erase(earliest);
}

LineProtocolSink::LineProtocolSink(Emit emit, Clock receiveTime)
    : emit_(std::move(emit)), receiveTime_(std::move(receiveTime)) {}

bool LineProtocolSink::makeLine(const TelemetryRecord& record, LineCounts& counts) {
  std::optional<std::int64_t> time = stampMilliseconds(record.stamp);
  // A stamp outside the storable range is treated as missing, so a receive time can still stand in
  // for it.
  const bool storable = !time || (*time >= kEarliestStorableMs && *time <= kLatestStorableMs);
  if (!storable) time.reset();
  if (!time && receiveTime_) time = receiveTime_();
  if (!time) {
    // With no receive time: a record that had no stamp counts as withoutTime, and one whose stamp
    // was out of range counts as outOfRange.
    ++(storable ? counts.withoutTime : counts.outOfRange);
    return false;
  }
  line_.clear();
  const std::optional<std::size_t> heardBy = heardBy_ ? std::optional<std::size_t>(heardBy_->size()) : std::nullopt;
  // peek, not take, so a record that yields no line leaves its number unused; take comes only
  // after success.
  if (!appendLineProtocol(line_, record, *time, seq_.peek(*time), counts.nonFiniteValues, heardBy)) {
    ++counts.withoutValues;
    return false;
  }
  seq_.take(*time);
  return true;
}

void LineProtocolSink::recordDone() {
  // Only records that yield a line are counted and emitted; line_ is reused by the next record.
  if (!makeLine(record_, counts_)) return;
  ++counts_.lines;
  emit_(line_);
}

void LineProtocolSink::recordPassedOver(const TelemetryRecord& record) {
  // Takes its seq as recordDone() would, writing and counting nothing.
  LineCounts ignored;
  makeLine(record, ignored);
}

std::string leftOutSummary(const LineCounts& counts) {
  std::string text;
  const auto add = [&](std::uint64_t n, std::string_view one, std::string_view many) {
    // Zero counts are skipped, and the parts that remain are joined by "; ".
    if (n == 0) return;
    if (!text.empty()) text += "; ";
    text += plural(n, one, many);
  };
  add(counts.withoutTime, "frame without a usable time stamp left out",
      "frames without a usable time stamp left out");
  add(counts.outOfRange, "frame with a time stamp outside 1677-2262 left out",
      "frames with a time stamp outside 1677-2262 left out");
  add(counts.withoutValues, "frame without a value to write left out", "frames without a value to write left out");
  add(counts.nonFiniteValues, "NaN or infinite value left out", "NaN or infinite values left out");
  return text;
}

}  // namespace velmora4
