// Scaled byte counts are written by hand; they must round exactly as printf's "%.1f" of the
// float does (on its binary value, an exact tie to the even digit).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>

#include "util/bytes_format.hpp"

namespace vorn {
namespace {

std::string by_printf(float value, char unit) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f%c", static_cast<double>(value), unit);
  return buf;
}

std::string by_hand(float value, char unit) {
  return to_string(Output{Output::Scaled{1000, value, 1, unit}});
}

TEST(BytesFormatRounding, ScaledTextsMatchPrintfOnTiesAndNeighbours) {
  // Exact ties below and above the even digit, and the floats right next to them.
  for (const float tie : {0.25f, 1.25f, 1.75f, 2.5f, 999.25f, 1023.75f, 8191.5f, 0.05f, 0.15f}) {
    for (float f : {std::nextafter(tie, 0.0f), tie, std::nextafter(tie, 1e9f)}) {
      EXPECT_EQ(by_hand(f, 'K'), by_printf(f, 'K')) << f;
    }
  }
}

TEST(BytesFormatRounding, ScaledTextsMatchPrintfOverTheRangeOfScaledValues) {
  // Every 97th float from 1 to past 10^6 (the widest scaled value is below 1.9 * 10^4 for
  // exabytes, or 999999 / 1000 * 1000 for the largest count below the next unit).
  int checked = 0;
  for (float f = 1.0f; f < 2e6f; ++checked) {
    ASSERT_EQ(by_hand(f, 'M'), by_printf(f, 'M')) << f;
    for (int k = 0; k < 97; ++k) f = std::nextafter(f, 1e9f);
  }
  EXPECT_GT(checked, 100000);
  for (std::uint64_t v = 1024; v < 3000000; v += 7) {
    const auto text = chart_text(Bytes{v}, BytesFormat::BinaryUnits);
    const Output output = format_bytes(v, BytesFormat::BinaryUnits);
    const auto scaled = std::get<Output::Scaled>(output.form);
    ASSERT_EQ(text, by_printf(scaled.scaled, scaled.unit)) << v;
  }
}

}  // namespace
}  // namespace vorn
