// SPDX-License-Identifier: GPL-3.0-or-later
// Value texts by display kind, and the field catalogue they are chosen by.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>
#include <limits>

#include "decoder/field_catalogue.h"
#include "decoder/value_text.h"

namespace velmora4 {
namespace {

// Each case gives one value with its expected text under a point and under a comma separator. The
// comma column differs from the dot column only at the separator, and nan and inf come out the
// same under both.
TEST(TwoDecimals, Pattern) {
  const struct {
    double value;
    const char* dot;
    const char* comma;
  } cases[] = {
      {3.14159, "3.14", "3,14"}, {7, "7.00", "7,00"},       {-0.5, "-0.50", "-0,50"},
      {1000, "1000.00", "1000,00"}, {0.004, "0.00", "0,00"}, {-0.001, "0.00", "0,00"},
      {-0.0, "0.00", "0,00"},     {-0.005, "-0.01", "-0,01"},  // -0.005 lies just below the half
      {2.675, "2.67", "2,67"},    // 2.675 is 2.67499999... in binary
      {0.125, "0.12", "0,12"},    // an exact half rounds to even, as printf does
      {1e20, "100000000000000000000.00", "100000000000000000000,00"},
      {std::nan(""), "nan", "nan"}, {INFINITY, "inf", "inf"}, {-INFINITY, "-inf", "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatTwoDecimals(c.value, "."), c.dot) << c.value;
    EXPECT_EQ(formatTwoDecimals(c.value, ","), c.comma) << c.value;
  }
  // The largest double has 309 integer digits; with the separator and two decimals that makes 309
  // + 1 + 2 = 312 characters.
  EXPECT_EQ(formatTwoDecimals(std::numeric_limits<double>::max(), ".").size(), 312u);
}

TEST(PlainNumber, ShortestText) {
  EXPECT_EQ(formatPlainNumber(1234, "."), "1234");
  EXPECT_EQ(formatPlainNumber(-12, "."), "-12");
  EXPECT_EQ(formatPlainNumber(65535, "."), "65535");
  EXPECT_EQ(formatPlainNumber(0.5, ","), "0,5");
  EXPECT_EQ(formatPlainNumber(-0.0, "."), "0");
  EXPECT_EQ(formatPlainNumber(-INFINITY, "."), "-inf");
}

TEST(ValueText, ByDisplayKind) {
  EXPECT_EQ(valueText(DisplayKind::TwoDecimals, 7.915, "."), "7.92");
  EXPECT_EQ(valueText(DisplayKind::PlainNumber, 419, "."), "419");
  EXPECT_EQ(valueText(DisplayKind::NotAvailable, 23.5, "."), "n/a");
  EXPECT_EQ(valueText(DisplayKind::OnOff, 1, "."), "ON");
  EXPECT_EQ(valueText(DisplayKind::OnOff, 0, "."), "OFF");
  // A value that is neither 0 nor 1 gives no text at all, rather than ON or OFF.
  EXPECT_EQ(valueText(DisplayKind::OnOff, 0.5, "."), std::nullopt);  // the box keeps its text
}

TEST(FieldCatalogue, CaptionsUnitsAndKinds) {
  EXPECT_EQ(FieldCatalogue[0].caption, "Batt #1 Voltage  ");
  EXPECT_EQ(FieldCatalogue[35].caption, "X Link");
  EXPECT_EQ(FieldCatalogue[10].unit, "m/s\u00B2");
  EXPECT_EQ(FieldCatalogue[42].caption, "GPS Board Stat");
  // Caption lengths of the catalogue, all ASCII.
  const int lengths[kFieldCount] = {17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17,
                                    17, 17, 17, 17, 17, 15, 15, 15, 15, 15, 15, 15, 15, 15, 16,
                                    16, 16, 15, 15, 15, 6,  13, 17, 17, 13, 17, 13, 14};
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    EXPECT_EQ(FieldCatalogue[i].caption.size(), static_cast<std::size_t>(lengths[i])) << i;
    // Worked cases: i = 1 gives TwoDecimals, i = 5 gives PlainNumber, i = 27 gives NotAvailable,
    // and i = 29 onward gives OnOff.
    const DisplayKind want = i <= 1 || (i >= 10 && i <= 25) ? DisplayKind::TwoDecimals
                             : i <= 9                        ? DisplayKind::PlainNumber
                             : i <= 28                       ? DisplayKind::NotAvailable
                                                             : DisplayKind::OnOff;
    EXPECT_EQ(FieldCatalogue[i].kind, want) << i;
    // A field has no unit at 2, 3, 13 to 16, and from 29 on; every other field must have one.
    const bool noUnit = i == 2 || i == 3 || (i >= 13 && i <= 16) || i >= 29;
    EXPECT_EQ(FieldCatalogue[i].unit.empty(), noUnit) << i;
  }
}

}  // namespace
}  // namespace velmora4

namespace velmora4 {
namespace {

// The reference: the exact conversion of the standard library (printf's digits).
std::string reference(double value) {
  // The widest fixed text, for the largest double, is 312 characters, so 400 leaves room.
  char buffer[400];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  std::string text(buffer, r.ptr);
  // A value that rounds to zero loses its minus sign here, so -0.001 becomes "0.00" as the table
  // above expects.
  if (text.find_first_of("123456789") == std::string::npos && text[0] == '-') text.erase(0, 1);
  return text;
}

// Every value is checked against the exact fixed conversion, first with a point and then with
// other separators.
TEST(TwoDecimals, AgreesWithTheExactConversionEverywhere) {
  std::uint64_t state = 12345;
  // The seed is fixed, so every run draws the same values.
  const auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state;
  };
  std::vector<double> values;
  // Steps of 0.001 from -200 to 200 hit many x.xx5 values, where binary rounding decides the last
  // digit.
  for (int k = -200000; k <= 200000; ++k) values.push_back(k / 1000.0);  // halves and near-halves
  for (int k = -1000; k <= 1000; ++k) values.push_back(k * 0.005);
  for (int i = 0; i < 200000; ++i) {
    // next() % 30 - 16 gives exponents from -16 to 13, so magnitudes run from 1e-16 to 1e13.
    const double magnitude = std::pow(10.0, static_cast<double>(next() % 30) - 16);
    // The top bits of the state become a fraction centred on zero, which the magnitude then
    // scales.
    values.push_back((static_cast<double>(next() >> 11) / 9007199254740992.0 - 0.5) * magnitude);
  }
  // Each edge is tested together with its nearest neighbours toward zero and away from it.
  for (const double edge : {9.999999999999e12, -9.999999999999e12, 1e13, 0.005, 0.015, 1.005, 0.125, 0.375}) {
    values.push_back(edge);
    values.push_back(std::nextafter(edge, 0.0));
    values.push_back(std::nextafter(edge, 1e300));
  }
  for (int i = 0; i < 200000; ++i) {  // what frames carry: singles of any bit pattern
    // Random 32-bit patterns are read as floats, keeping only finite ones below 1e13 in size.
    const auto single = std::bit_cast<float>(static_cast<std::uint32_t>(next() >> 32));
    if (std::isfinite(single) && std::fabs(single) < 1e13f) values.push_back(static_cast<double>(single));
  }
  // e = -1074 is the smallest subnormal; -ldexp(3, e - 1) is -1.5 times the same power.
  for (int e = -1074; e <= 43; ++e) {  // every power of two: subnormals, tiny, integers
    values.push_back(std::ldexp(1.0, e));
    values.push_back(-std::ldexp(3.0, e - 1));
  }
  // ASSERT stops at the first mismatch, and hexfloat shows its exact bits.
  for (const double v : values) ASSERT_EQ(formatTwoDecimals(v, "."), reference(v)) << std::hexfloat << v;
  // Any separator stands where the point stood, however long.
  for (const std::string_view separator : {",", "\u066B", "<decimal separator>"}) {
    // Only every 97th value is used, to keep the separator checks short.
    for (std::size_t i = 0; i < values.size(); i += 97) {
      std::string want = reference(values[i]);
      // Every value here is finite, so the reference ends in a point and two digits, and the point
      // is always the third character from the end.
      want.replace(want.size() - 3, 1, separator);
      ASSERT_EQ(formatTwoDecimals(values[i], separator), want) << std::hexfloat << values[i];
    }
  }
}

}  // namespace
}  // namespace velmora4
