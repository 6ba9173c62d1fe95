/*
 * Pins the exact text of byte counts in metric, binary and plain mode, and the parsed form behind
 * it. A value is first parsed into an Output, either Small or Scaled, and then turned into text;
 * chart_text does both in one call.
 */
#include "util/bytes_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vorn {
namespace {

constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();

TEST(BytesFormat, TextOfEachMode) {
  struct Case {
    std::uint64_t value;
    BytesFormat format;
    std::string text;
  };
  // Unscaled values in the two unit modes end in three spaces, while plain numbers have no
  // padding. The pairs 999 and 1000, and 1023 and 1024, sit on either side of the first unit of
  // each mode.
  const Case cases[] = {
      {0, BytesFormat::MetricUnits, "0   "},
      {0, BytesFormat::BinaryUnits, "0   "},
      {0, BytesFormat::PlainNumber, "0"},
      {512, BytesFormat::MetricUnits, "512   "},
      {999, BytesFormat::MetricUnits, "999   "},
      {1000, BytesFormat::MetricUnits, "1.0K"},
      {1000, BytesFormat::BinaryUnits, "1000   "},
      {1023, BytesFormat::BinaryUnits, "1023   "},
      {1024, BytesFormat::BinaryUnits, "1.0K"},
      {1536, BytesFormat::BinaryUnits, "1.5K"},
      {1'500'000, BytesFormat::MetricUnits, "1.5M"},
      // The exponent is chosen on the exact integer, before rounding.
      {999'999, BytesFormat::MetricUnits, "1000.0K"},
      {1'000'000, BytesFormat::MetricUnits, "1.0M"},
      {1'048'575, BytesFormat::BinaryUnits, "1024.0K"},
      {1'048'576, BytesFormat::BinaryUnits, "1.0M"},
      {1'000'000'000, BytesFormat::MetricUnits, "1.0G"},
      {1'000'000'000'000, BytesFormat::MetricUnits, "1.0T"},
      {1'000'000'000'000'000, BytesFormat::MetricUnits, "1.0P"},
      // P is the largest unit.
      {1'000'000'000'000'000'000, BytesFormat::MetricUnits, "1000.0P"},
      {kMax, BytesFormat::MetricUnits, "18446.7P"},
      {kMax, BytesFormat::BinaryUnits, "16384.0P"},
      // 1.25 is exact and ties to even; the float nearest 1.35 lies above the tie.
      {1250, BytesFormat::MetricUnits, "1.2K"},
      {1350, BytesFormat::MetricUnits, "1.4K"},
      {kMax, BytesFormat::PlainNumber, "18446744073709551615"},
      {1'000'000, BytesFormat::PlainNumber, "1000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_string(format_bytes(c.value, c.format)), c.text)
        << c.value << " in mode " << static_cast<int>(c.format);
  }
}

TEST(BytesFormat, ScaledOutputKeepsCoefficientAndExponent) {
  // 3 * 2^20 is at least 1024^2 but below 1024^3, so the exponent is 2, the coefficient 1048576
  // and the scaled value exactly 3.0, which makes the float comparison below exact.
  const Output out = BINARY.parse_value(3u << 20);
  const auto* scaled = std::get_if<Output::Scaled>(&out.form);
  // Must stop the test here, since the following lines dereference the pointer.
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->coefficient, 1u << 20);
  EXPECT_EQ(scaled->exponent, 2);
  EXPECT_EQ(scaled->unit, 'M');
  EXPECT_EQ(scaled->scaled, 3.0f);
  EXPECT_TRUE(std::holds_alternative<Output::Small>(METRIC.parse_value(999).form));
}

TEST(BytesFormat, ChartTextOfBlocksIsAlwaysPlain) {
  EXPECT_EQ(chart_text(Blocks{123456}, PlainFormat{}), "123456");
  EXPECT_EQ(chart_text(Bytes{123456}, BytesFormat::MetricUnits), "123.5K");
}

}  // namespace
}  // namespace vorn
