// SPDX-License-Identifier: GPL-3.0-or-later
// The range and limit filters of the command line. Messages use the decimal separator of the
// run's other texts, so they read like the CSV they go with.
#include "cli/record_filters.h"

#include <ostream>

#include "decoder/field_catalogue.h"
#include "decoder/text_conversions.h"
#include "decoder/value_text.h"

namespace velmora4 {

TelemetryRecord* RecordRangeSink::nextRecord() {
  passing_ = range_.contains(count_ + 1);
  return passing_ ? next_.nextRecord() : &dropped_;
}

void RecordRangeSink::recordDone() {
  ++count_;
  if (passing_) {
    next_.recordDone();
  } else {
    next_.recordPassedOver(dropped_);
  }
}

LimitWatchSink::LimitWatchSink(RecordSink& next, const FieldLimits& limits, std::ostream& messages,
                               std::string decimalSeparator, std::uint64_t firstNumber)
    : next_(next), limits_(limits), messages_(messages), separator_(std::move(decimalSeparator)),
      number_(firstNumber) {}

TelemetryRecord* LimitWatchSink::nextRecord() {
  current_ = next_.nextRecord();
  return current_;
}

void LimitWatchSink::recordDone() {
  const TelemetryRecord& record = *current_;
  text_.clear();
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const LimitLevel level = limits_.level(i, record.values[i]);
    if (level == LimitLevel::Normal) continue;
    const bool alarm = level == LimitLevel::Alarm;
    ++(alarm ? alarms_ : warnings_);
    std::string_view stamp = record.stamp;
    if (!stamp.empty() && stamp.front() == '\t') stamp.remove_prefix(1);  // the stamp frame's marker
    text_ += "record ";
    text_ += std::to_string(number_);
    text_ += " (";
    text_ += stamp.empty() ? std::string("no stamp") : latin1ToUtf8(stamp);
    text_ += "): ";
    text_ += outOfRangeText(i, record.values[i], limits_[i], level, separator_);
    text_ += '\n';
  }
  // In one piece: standard error writes each piece it is given at once.
  if (!text_.empty()) messages_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
  ++number_;
  next_.recordDone();
}

}  // namespace velmora4
