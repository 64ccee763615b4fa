// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's worked examples and the failure rules of the byte assembly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "decoder/text_conversions.h"
#include "toolkit/field_readers.h"

namespace velmora4 {
namespace {

struct AssembleCase {
  std::vector<std::uint8_t> bytes;
  std::int32_t start, end;
  bool isUnsigned;
  double expected;
};

TEST(AssembleLittleEndian, WorkedExamples) {
  const AssembleCase cases[] = {
      {{0x34, 0x12}, 1, 2, true, 4660},
      {{0x34, 0x12}, 1, 2, false, 4660},
      {{0xFF, 0xFF}, 1, 2, true, 65535},
      {{0xFF, 0xFF}, 1, 2, false, -1},
      {{0x00, 0x80}, 1, 2, false, -32768},
      {{0xFF}, 1, 1, false, 255},  // a one-byte range is never signed
      {{0x00, 0x00, 0x00, 0x80}, 1, 4, false, -2147483648.0},
      {{0x01, 0x02, 0x03, 0x04}, 1, 0, true, 0x04030201},  // endIndex 0: the whole array
      {{0x01, 0x02}, 0, 2, true, 0},                       // index 0 below the bounds: quietly 0
      {{0x01, 0x02}, 1, 3, true, 0},                       // past the upper bound: quietly 0
  };
  for (const auto& c : cases) {
    int messages = 0;
    const double value = AssembleLittleEndian({c.bytes, 1}, c.start, c.end, c.isUnsigned,
                                              [&](std::string_view) { ++messages; });
    EXPECT_EQ(value, c.expected) << "range " << c.start << ".." << c.end;
    EXPECT_EQ(messages, 0);
  }
}

TEST(AssembleLittleEndian, InvertedOrNegativeRangeShowsTheMessageAndGivesMinusOne) {
  const std::vector<std::uint8_t> bytes{1, 2, 3, 4};
  for (const auto& [start, end] : {std::pair{3, 2}, std::pair{-1, 2}}) {
    std::string told;
    EXPECT_EQ(AssembleLittleEndian({bytes, 1}, start, end, true, [&](std::string_view m) { told = m; }), -1);
    EXPECT_EQ(told, "Start record can not be greater then End record...!");
  }
  EXPECT_EQ(AssembleLittleEndian({bytes, 1}, 3, 2, true), -1);  // no handler: still -1
}

TEST(AssembleLittleEndian, RangeBeyondTheSixteenBitLoopGivesZero) {
  std::vector<std::uint8_t> big(40000, 1);
  EXPECT_EQ(AssembleLittleEndian({big, 1}, 32766, 32768, true), 0);
  EXPECT_EQ(AssembleLittleEndian({big, 1}, 32765, 32766, true), 257);
}

FrameBytes frameWith(std::int16_t position, std::initializer_list<std::uint8_t> bytes) {
  FrameBytes fb{};
  auto p = static_cast<std::size_t>(position);
  for (const auto b : bytes) fb[p++] = b;
  return fb;
}

TEST(FrameReaders, WorkedExamples) {
  EXPECT_EQ(ReadUInt16LE(frameWith(12, {0x10, 0x27}), 12), 10000);
  EXPECT_EQ(ReadInt32BE(frameWith(5, {0x12, 0x34, 0x56, 0x78}), 5), 305419896);
  EXPECT_EQ(ReadInt32BE(frameWith(5, {0xFF, 0xFF, 0xFF, 0xFE}), 5), -2);
  EXPECT_EQ(ReadInt16LE(frameWith(1, {0xFE, 0xFF}), 1), -2);
  EXPECT_EQ(ReadInt8(frameWith(1, {0xFF}), 1), 255);
  EXPECT_EQ(ReadSingleLE(frameWith(60, {0x00, 0x00, 0x80, 0x3F}), 60), 1.0f);
}

TEST(FrameReaders, PositionsOutsideTheBufferFailOrReadAsZero) {
  const FrameBytes fb = frameWith(510, {0x00, 0x00, 0x80});
  EXPECT_FALSE(ReadUInt16LE(fb, 512).has_value());
  EXPECT_FALSE(ReadInt32BE(fb, 510).has_value());
  EXPECT_FALSE(ReadInt8(fb, 0).has_value());
  EXPECT_EQ(ReadUInt16LE(fb, 511), 0x8000);
  // Bytes 510..512 and a zero byte on top: 0x00800000 is a denormal-free small positive value.
  const float v = ReadSingleLE(fb, 510);
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  EXPECT_EQ(bits, 0x00800000u);
  EXPECT_EQ(ReadSingleLE(fb, -3), 0.0f);
}

TEST(FrameReaders, SingleKeepsNanAndInfinityBits) {
  EXPECT_TRUE(std::isnan(ReadSingleLE(frameWith(1, {0x01, 0x00, 0xC0, 0x7F}), 1)));
  EXPECT_EQ(ReadSingleLE(frameWith(1, {0x00, 0x00, 0x80, 0xFF}), 1), -std::numeric_limits<float>::infinity());
}

TEST(TextConversions, WorkedExamples) {
  EXPECT_EQ(HexByte(0), "00");
  EXPECT_EQ(HexByte(10), "0A");
  EXPECT_EQ(HexByte(255), "FF");
  EXPECT_EQ(BinaryByte(5), "00000101");
  EXPECT_EQ(ShiftRightOne(0xFF), 0x7F);
  EXPECT_EQ(ShiftRightN(200, 3), 25);
  EXPECT_EQ(ShiftRightN(200, 0), 200);
  EXPECT_EQ(ShiftRightN(200, -2), 200);
  EXPECT_EQ(ShiftRightN(255, 8), 0);
  EXPECT_EQ(PadRight("Batt #1 Voltage  ", 32), "Batt #1 Voltage  " + std::string(15, ' '));
  EXPECT_EQ(PadRight("", 10), std::string(10, ' '));
  EXPECT_EQ(PadRight("12345678901", 10), "12345678901");
  EXPECT_EQ(PadRight("m/s\u00B2", 10), "m/s\u00B2" + std::string(6, ' '));  // counts characters
}

TEST(TextConversions, FormatDuration) {
  EXPECT_EQ(FormatDuration(86400), "1d 00:00:00");
  EXPECT_EQ(FormatDuration(61), "0d 00:01:01");
  EXPECT_EQ(FormatDuration(59), "0d 00:00:59");
  EXPECT_EQ(FormatDuration(-1), "-1d 23:59:59");
  EXPECT_EQ(FormatDuration(-86400), "-1d 00:00:00");
  EXPECT_EQ(FormatDuration(2147483647), "24855d 03:14:07");
}

TEST(TextConversions, UnixSecondsToDate) {
  EXPECT_EQ(UnixSecondsToDate(86400), (DateTime{1970, 1, 2, 0, 0, 0}));
  EXPECT_EQ(UnixSecondsToDate(1454589296.5), (DateTime{2016, 2, 4, 12, 34, 56}));
  EXPECT_EQ(UnixSecondsToDate(-1), (DateTime{1969, 12, 31, 23, 59, 59}));
  EXPECT_EQ(UnixSecondsToDate(951782400), (DateTime{2000, 2, 29, 0, 0, 0}));
  EXPECT_FALSE(UnixSecondsToDate(std::nan("")).has_value());
  EXPECT_FALSE(UnixSecondsToDate(1e300).has_value());
  // The first and the last second of the years 1 to 9999, and one second beyond each.
  EXPECT_EQ(UnixSecondsToDate(-62135596800.0), (DateTime{1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(UnixSecondsToDate(253402300799.9), (DateTime{9999, 12, 31, 23, 59, 59}));
  EXPECT_FALSE(UnixSecondsToDate(-62135596800.5).has_value());
  EXPECT_FALSE(UnixSecondsToDate(253402300800.0).has_value());
}

TEST(TextConversions, ParseHexText) {
  for (const char* text : {"0x1A", "0X1a", "&H1A", "&h1a", "1A", "1a;rest"}) EXPECT_EQ(ParseHexText(text), 26) << text;
  for (const char* text : {"", "xyz", "0x", "&H", "123456789"}) EXPECT_EQ(ParseHexText(text), 0) << text;
  EXPECT_EQ(ParseHexText("FFFF"), 65535);
  EXPECT_EQ(ParseHexText("FFFFFFFF"), -1);
  EXPECT_EQ(ParseHexText("00000000FF"), 255);  // leading zeros are not significant
}

}  // namespace
}  // namespace velmora4
