// SPDX-License-Identifier: GPL-3.0-or-later
// Records as line protocol and JSON lines, byte for byte: field keys from the catalogue, what
// is left out (n/a fields, NaN, frames without a time), escaping, and the time read from stamps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decoder/field_catalogue.h"
#include "decoder/stamp_time.h"
#include "report/field_keys.h"
#include "report/json_lines.h"
#include "report/line_protocol.h"

namespace velmora4 {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(StampTime, ReadsTheStampAsUtcMilliseconds) {
  struct Case {
    const char* stamp;
    std::optional<std::int64_t> ms;
  };
  const Case cases[] = {
      {"\t04.02.2016 12:05:49.973 UTC", 1454587549973},  // as a time-stamp frame gives it
      {"04.02.2016 12:05:49 UTC", 1454587549000},
      {"04.02.2016  12:05:49.5   UTC", 1454587549500},
      {"04.02.2016 12:05:49.973999 UTC", 1454587549973},  // cut, not rounded
      {"29.02.2016 00:00:00.000 UTC", 1456704000000},
      {"31.12.1969 23:59:59.999 UTC", -1},
      {"01.01.1970 00:00:00.000 UTC", 0},
      {"29.02.2015 00:00:00.000 UTC", std::nullopt},  // no such day
      {"31.04.2016 00:00:00.000 UTC", std::nullopt},
      {"04.13.2016 00:00:00.000 UTC", std::nullopt},
      {"04.02.2016 24:00:00.000 UTC", std::nullopt},
      {"04.02.2016 12:60:00.000 UTC", std::nullopt},
      {"04.02.2016 12:00:60.000 UTC", std::nullopt},
      {"04.02.2016 12:05:49.973 utc", std::nullopt},
      {"04.02.2016 12:05:49.973 UTC+1", std::nullopt},
      {"04.02.2016 12:05:49. UTC", std::nullopt},
      {"4.02.2016 12:05:49 UTC", std::nullopt},
      {"2016-02-04 12:05:49 UTC", std::nullopt},
      {"", std::nullopt},
      {"\tUTC", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(stampMilliseconds(c.stamp), c.ms) << c.stamp;
}

TEST(FieldKeys, CaptionsBecomeDistinctLowerCaseKeys) {
  EXPECT_EQ(fieldKey("Batt #1 Voltage  "), "batt_1_voltage");
  EXPECT_EQ(fieldKey("HDR 436.25MHz"), "hdr_436_25mhz");
  EXPECT_EQ(fieldKey("VN-100 Status"), "vn_100_status");
  EXPECT_EQ(fieldKey("X Link"), "x_link");
  EXPECT_EQ(fieldKey(" -Odd--Case- "), "odd_case");
  const auto& keys = catalogueFieldKeys();
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
  for (const std::string& key : keys) EXPECT_TRUE(std::regex_match(key, std::regex("[a-z0-9]+(_[a-z0-9]+)*"))) << key;
  EXPECT_EQ(keys[fieldIndex(Field::MagneticFieldZ)], "magn_field_str_z");
  EXPECT_EQ(keys[fieldIndex(Field::GpsBoardStatus)], "gps_board_stat");
}

// A record whose every field has a value of its kind, the n/a fields a number all the same.
TelemetryRecord sampleRecord() {
  TelemetryRecord r;
  r.stamp = "\t04.02.2016 12:05:49.973 UTC";
  r.source = "QZ9ZQ-1";
  for (std::size_t i = 0; i < r.values.size(); ++i) {
    r.values[i] = FieldCatalogue[i].kind == DisplayKind::OnOff ? static_cast<double>(i % 2) : static_cast<double>(i) + 0.25;
  }
  r.values[fieldIndex(Field::AccelerationX)] = -0.004506209399551153;  // shortest text that reads back
  return r;
}

// The line protocol fields of sampleRecord() with Quaternion2 left out, spelled out by hand.
std::string expectedFields() {
  std::string fields;
  const auto& keys = catalogueFieldKeys();
  const TelemetryRecord r = sampleRecord();
  for (std::size_t i = 0; i < r.values.size(); ++i) {
    const FieldDescriptor& d = FieldCatalogue[i];
    if (d.kind == DisplayKind::NotAvailable || d.field == Field::Quaternion2) continue;
    fields += fields.empty() ? "" : ",";
    fields += keys[i] + "=";
    if (d.kind == DisplayKind::OnOff) {
      fields += r.values[i] != 0 ? "true" : "false";
    } else if (d.field == Field::AccelerationX) {
      fields += "-0.004506209399551153";
    } else {
      std::ostringstream n;
      n << r.values[i];
      fields += n.str();
    }
  }
  return fields;
}

TEST(LineProtocol, OneLinePerRecordWithBooleansAndWithoutNaFieldsOrNaN) {
  TelemetryRecord r = sampleRecord();
  r.values[fieldIndex(Field::Quaternion2)] = kNaN;
  std::string line;
  std::uint64_t nonFinite = 0;
  ASSERT_TRUE(appendLineProtocol(line, r, 1454587549973, 2, nonFinite));
  EXPECT_EQ(line, "velmora4,seq=2,source=QZ9ZQ-1 " + expectedFields() + " 1454587549973\n");
  EXPECT_EQ(nonFinite, 1u);
  EXPECT_EQ(line.find("torqcoil_temp"), std::string::npos);

  // Infinities are left out the same way; a record with no value the protocol can carry gives
  // no line at all, and a source's separators and control characters cannot break the line.
  TelemetryRecord empty;
  empty.values.fill(kInf);
  empty.source = "A B,C=\\\n\x01";
  std::string none = "kept";
  nonFinite = 0;
  EXPECT_FALSE(appendLineProtocol(none, empty, 0, 0, nonFinite));
  EXPECT_EQ(none, "kept");
  EXPECT_EQ(nonFinite, 40u);
  empty.values[fieldIndex(Field::CameraStatus)] = 1;
  ASSERT_TRUE(appendLineProtocol(none, empty, -5, 0, nonFinite));
  EXPECT_EQ(none, "keptvelmora4,seq=0,source=A\\ B\\,C\\=??? camera_status=true -5\n");
}

TEST(LineProtocol, SinkTimesFramesByStampAndNumbersThoseSharingOne) {
  std::vector<std::string> lines;
  const auto capture = [&](std::string_view line) { lines.emplace_back(line); };
  const auto feed = [](RecordSink& sink, const std::vector<std::string>& stamps) {
    for (const std::string& stamp : stamps) {
      TelemetryRecord* r = sink.nextRecord();
      *r = sampleRecord();
      r->stamp = stamp;
      sink.recordDone();
    }
  };
  const std::string a = "\t04.02.2016 12:05:49.973 UTC", b = "\t04.02.2016 12:06:30.066 UTC";
  // Past what 64-bit nanoseconds hold, and before: the database could not store them.
  const std::string late = "\t12.04.2262 00:00:00.000 UTC", early = "\t20.09.1677 23:59:59.999 UTC";
  const std::string lastStorable = "\t11.04.2262 23:47:16.854 UTC";
  // A comes back after B: its frames go on counting, or the database would keep one of two.
  const std::vector<std::string> stamps{a, a, "", a, b, b, "\tno time UTC", a, late, early, lastStorable};
  const auto tags = [&] {
    std::vector<std::string> t;
    for (const std::string& l : lines) t.push_back(l.substr(0, l.find(' ')) + l.substr(l.rfind(' ')));
    return t;
  };

  LineProtocolSink batch(capture);
  feed(batch, stamps);
  EXPECT_EQ(tags(), (std::vector<std::string>{
                        "velmora4,seq=0,source=QZ9ZQ-1 1454587549973\n", "velmora4,seq=1,source=QZ9ZQ-1 1454587549973\n",
                        "velmora4,seq=2,source=QZ9ZQ-1 1454587549973\n", "velmora4,seq=0,source=QZ9ZQ-1 1454587590066\n",
                        "velmora4,seq=1,source=QZ9ZQ-1 1454587590066\n", "velmora4,seq=3,source=QZ9ZQ-1 1454587549973\n",
                        "velmora4,seq=0,source=QZ9ZQ-1 9223372036854\n"}));
  EXPECT_EQ(batch.counts().lines, 7u);
  EXPECT_EQ(batch.counts().withoutTime, 2u);
  EXPECT_EQ(batch.counts().outOfRange, 2u);
  EXPECT_EQ(leftOutSummary(batch.counts()), "2 frames without a usable time stamp left out; "
                                            "2 frames with a time stamp outside 1677-2262 left out");

  // Live, frames without a usable stamp take their receive time, and count on among its frames.
  lines.clear();
  LineProtocolSink live(capture, [] { return std::int64_t{1765584000000}; });
  feed(live, {"", a, "", late});
  EXPECT_EQ(tags(), (std::vector<std::string>{"velmora4,seq=0,source=QZ9ZQ-1 1765584000000\n",
                                              "velmora4,seq=0,source=QZ9ZQ-1 1454587549973\n",
                                              "velmora4,seq=1,source=QZ9ZQ-1 1765584000000\n",
                                              "velmora4,seq=2,source=QZ9ZQ-1 1765584000000\n"}));
  EXPECT_EQ(leftOutSummary(live.counts()), "");

  LineCounts counts;
  counts.nonFiniteValues = 1;
  counts.withoutValues = 3;
  EXPECT_EQ(leftOutSummary(counts), "3 frames without a value to write left out; 1 NaN or infinite value left out");
}

// However the times come, no two frames get one time and one seq; while the times stay among
// the latest kept, the seq is the count of the frames before at that time.
TEST(TimeSeq, NeverGivesOneTimeAndSeqTwice) {
  struct Case {
    std::size_t kept;
    std::vector<std::int64_t> times;
    std::vector<std::uint64_t> seqs;
  };
  const Case cases[] = {
      {8, {5, 5, 6, 5, 5, 7, 6}, {0, 1, 0, 2, 3, 0, 1}},
      // 1 is forgotten when 3 comes (count 2); back, it goes on above every forgotten count.
      {2, {1, 1, 2, 3, 1, 1, 4, 1, 2}, {0, 1, 0, 0, 2, 3, 0, 4, 5}},
      {1, {9, 8, 8, 9, 10, 9}, {0, 0, 1, 1, 0, 2}},
  };
  for (const Case& c : cases) {
    TimeSeq seq(c.kept);
    std::vector<std::uint64_t> got;
    for (const std::int64_t t : c.times) {
      got.push_back(seq.peek(t));
      EXPECT_EQ(seq.peek(t), got.back());  // a peek takes nothing
      seq.take(t);
    }
    EXPECT_EQ(got, c.seqs) << "kept " << c.kept;
  }

  // Rising times with stragglers from far back.
  std::uint64_t state = 7;
  const auto random = [&] { return (state = state * 6364136223846793005u + 1442695040888963407u) >> 33; };
  for (const std::size_t kept : {std::size_t{3}, std::size_t{50}, kSeqTimesKept}) {
    TimeSeq seq(kept);
    std::set<std::pair<std::int64_t, std::uint64_t>> given;
    std::map<std::int64_t, std::uint64_t> counts;
    std::int64_t now = 0;
    for (int i = 0; i < 20000; ++i) {
      now += static_cast<std::int64_t>(random() % 3);
      const std::int64_t t = random() % 10 == 0 ? now - static_cast<std::int64_t>(random() % 200) : now;
      const std::uint64_t s = seq.peek(t);
      seq.take(t);
      EXPECT_TRUE(given.emplace(t, s).second) << "time " << t << " seq " << s << " kept " << kept;
      if (kept == kSeqTimesKept) EXPECT_EQ(s, counts[t]++);
    }
  }
}

TEST(JsonLines, OneObjectPerRecordKeyedLikeTheLineProtocol) {
  TelemetryRecord r = sampleRecord();
  r.values[fieldIndex(Field::Quaternion2)] = -kInf;
  std::ostringstream out;
  JsonLinesSink sink(out);
  *sink.nextRecord() = r;
  sink.recordDone();
  const std::string fields = expectedFields();
  // The same keys and texts as the line protocol, as JSON members; the non-finite one is null.
  std::string members;
  for (std::size_t at = 0; at < fields.size();) {
    const std::size_t end = std::min(fields.find(',', at), fields.size());
    const std::string field = fields.substr(at, end - at);
    members += ",\"" + field.substr(0, field.find('=')) + "\":" + field.substr(field.find('=') + 1);
    if (field.starts_with("quaternion_1=")) members += ",\"quaternion_2\":null";
    at = end + 1;
  }
  EXPECT_EQ(out.str(),
            "{\"time\":1454587549973,\"stamp\":\"04.02.2016 12:05:49.973 UTC\",\"source\":\"QZ9ZQ-1\"" + members + "}\n");

  // No usable stamp: time null. Quotes, backslashes, control and ISO-8859-1 characters escaped.
  TelemetryRecord odd = r;
  odd.stamp = "\tsoon";
  odd.source = "\"\\\x01\xE9";
  std::string line;
  appendJsonLine(line, odd);
  EXPECT_TRUE(line.starts_with("{\"time\":null,\"stamp\":\"soon\",\"source\":\"\\\"\\\\\\u0001\xC3\xA9\",")) << line;
}


// Stations' file names are UTF-8 and must come out as typed; a byte outside well-formed UTF-8
// still gives valid JSON, read as ISO-8859-1.
TEST(JsonLines, FileNamesKeepTheirUtf8AndStrayBytesStayDistinct) {
  const struct {
    std::string name;
    std::string json;
  } cases[] = {
      {"C:\\data\\pass1.kss", "\"C:\\\\data\\\\pass1.kss\""},
      {"u/\xD0\x9F\xD1\x80\xD0\xBE_\xE8\xA1\x9B_\xF0\x9F\x9B\xB0.kss", "\"u/\xD0\x9F\xD1\x80\xD0\xBE_\xE8\xA1\x9B_\xF0\x9F\x9B\xB0.kss\""},
      {"caf\xE9.kss", "\"caf\xC3\xA9.kss\""},                   // a Latin-1 name
      {"a\xC0\x80z", "\"a\xC3\x80\xC2\x80z\""},                 // overlong NUL
      {"\xED\xA0\x80", "\"\xC3\xAD\xC2\xA0\xC2\x80\""},         // a lone surrogate
      {"cut\xE8\xA1", "\"cut\xC3\xA8\xC2\xA1\""},               // a sequence cut short
      {"\xF4\x90\x80\x80", "\"\xC3\xB4\xC2\x90\xC2\x80\xC2\x80\""},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    std::string out;
    appendJsonName(out, c.name);
    EXPECT_EQ(out, c.json) << c.name;
  }
  const std::vector<std::string> heardBy{cases[1].name};
  std::ostringstream out;
  JsonLinesSink sink(out);
  sink.setHeardBy(&heardBy);
  *sink.nextRecord() = sampleRecord();
  sink.recordDone();
  EXPECT_TRUE(out.str().ends_with(",\"heard_by\":[" + cases[1].json + "]}\n")) << out.str();
}
}  // namespace
}  // namespace velmora4
