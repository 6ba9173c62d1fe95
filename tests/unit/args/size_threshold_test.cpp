/*
 * Tests the two steps that turn the text of a size limit into a number: parse_size_text checks the
 * syntax, then size_threshold applies the quantity and the byte format. The helper runs both and
 * returns the number or the error as one string, prefixed with the step that refused it.
 */
#include "args/size_threshold.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

std::string threshold(const std::string& text, Quantity quantity = Quantity::BlockSize,
                      BytesFormat format = BytesFormat::MetricUnits) {
  auto parsed = parse_size_text(text);
  if (!parsed) return "syntax: " + parsed.error();
  auto size = size_threshold(*parsed, quantity, format);
  return size ? std::to_string(*size) : "refused: " + size.error();
}

TEST(SizeThreshold, UnitsFollowTheChartsScaleUnlessTheyNameTheirOwn) {
  EXPECT_EQ(threshold("4096"), "4096");
  EXPECT_EQ(threshold("10M"), "10000000");
  // 10 * 1024 * 1024 = 10485760, as a bare M follows the format. PlainNumber has no scale of its
  // own and counts M as 1000 * 1000.
  EXPECT_EQ(threshold("10M", Quantity::ApparentSize, BytesFormat::BinaryUnits), "10485760");
  EXPECT_EQ(threshold("10M", Quantity::BlockSize, BytesFormat::PlainNumber), "10000000");
  EXPECT_EQ(threshold("1.5G"), "1500000000");
  // 1.5 * 1024 is 1536 exactly, while 1.33 * 1024 = 1361.92 becomes 1362.
  EXPECT_EQ(threshold("1.5K", Quantity::BlockSize, BytesFormat::BinaryUnits), "1536");
  // A fraction of a byte rounds up: nothing smaller than the text says is kept.
  EXPECT_EQ(threshold("1.33K", Quantity::BlockSize, BytesFormat::BinaryUnits), "1362");
  EXPECT_EQ(threshold("10MB", Quantity::BlockSize, BytesFormat::BinaryUnits), "10000000");
  EXPECT_EQ(threshold("10MiB"), "10485760");
  EXPECT_EQ(threshold("10Mi"), "10485760");
  EXPECT_EQ(threshold("2k"), "2000");
  EXPECT_EQ(threshold("5B"), "5");
  // 16383 * 2^50 is 2^64 - 2^50 and fits in 64 bits; one more P gives 2^64, which does not.
  EXPECT_EQ(threshold("16383P", Quantity::BlockSize, BytesFormat::BinaryUnits),
            "18445618173802708992");
  EXPECT_EQ(threshold("16384P", Quantity::BlockSize, BytesFormat::BinaryUnits),
            "refused: number too large");
}

TEST(SizeThreshold, CountsArePlainNumbersAndBadTextIsRefused) {
  EXPECT_EQ(threshold("12", Quantity::ItemCount), "12");
  EXPECT_EQ(threshold("12", Quantity::BlockCount), "12");
  // "1K" is sound as text, so the refusal comes from the second step, where the quantity is known.
  EXPECT_EQ(threshold("1K", Quantity::ItemCount), "refused: a count of items is a plain number");
  EXPECT_EQ(threshold("1.5", Quantity::BlockCount), "refused: a count of blocks is a plain number");
  EXPECT_EQ(threshold(""), "syntax: expected a number such as 4096, 10M or 1.5G");
  EXPECT_EQ(threshold("1."), "syntax: expected a number such as 4096, 10M or 1.5G");
  EXPECT_EQ(threshold("M"), "syntax: expected a number such as 4096, 10M or 1.5G");
  EXPECT_EQ(threshold("10x"), "syntax: unknown unit 'x': the units are K, M, G, T and P");
  EXPECT_EQ(threshold("10KX"), "syntax: unknown unit 'KX'");
  EXPECT_EQ(threshold("-1"), "syntax: expected a number such as 4096, 10M or 1.5G");
  // Fails already as text, before a quantity or format is applied.
  EXPECT_EQ(threshold("99999999999999999999999"), "syntax: number too large");
}

}  // namespace
}  // namespace vorn
