/*
 * Tests the parsers behind single option values: unsigned integers, Depth, Threads, Fraction and
 * the patterns of an exclude file. Depth and Threads trim white space, accept keywords and put a
 * prefix of their own before the integer parser's message, so the tests share the integer texts.
 * Fraction has its own syntax and messages and does not trim. Tables pair each text with its exact
 * result or error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "args/depth.hpp"
#include "args/exclude_from.hpp"
#include "args/fraction.hpp"
#include "args/int_parse.hpp"
#include "args/threads.hpp"

namespace vorn {
namespace {

// These texts must match the parser's to the letter. The tests of parse_args quote parts of them
// too, so a new wording has to be carried there as well.
constexpr const char* kEmpty = "cannot parse integer from empty string";
constexpr const char* kDigit = "invalid digit found in string";
constexpr const char* kTooLarge = "number too large to fit in target type";
constexpr const char* kZero = "number would be zero for non-zero type";

TEST(IntParse, FollowsTheStandardUnsignedSyntax) {
  struct Case {
    std::string text;
    std::uint64_t value;
    const char* error;  // nullptr: success
  };
  // A lone sign counts as a bad digit and not as empty text. 18446744073709551615 is 2^64 - 1, the
  // largest value that fits; one more is too large.
  const Case cases[] = {
      {"0", 0, nullptr},
      {"+3", 3, nullptr},
      {"007", 7, nullptr},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max(), nullptr},
      {"", 0, kEmpty},
      {"+", 0, kDigit},
      {"-", 0, kDigit},
      {"-1", 0, kDigit},
      {"++1", 0, kDigit},
      {" 1", 0, kDigit},
      {"1 ", 0, kDigit},
      {"1_000", 0, kDigit},
      {"0x10", 0, kDigit},
      {"18446744073709551616", 0, kTooLarge},
      {"99999999999999999999999", 0, kTooLarge},
      // Scanned left to right: the overflow comes before the bad character.
      {"99999999999999999999x", 0, kTooLarge},
      {"9x9999999999999999999999", 0, kDigit},
  };
  for (const auto& c : cases) {
    auto parsed = parse_u64(c.text);
    if (c.error == nullptr) {
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(*parsed, c.value) << c.text;
    } else {
      ASSERT_FALSE(parsed) << c.text;
      // message gives a C string, so the characters are compared and not the pointers.
      EXPECT_STREQ(message(parsed.error()), c.error) << c.text;
    }
  }
}

TEST(IntParse, NonZeroRefusesZeroOnlyAfterTheSyntax) {
  EXPECT_STREQ(message(parse_nonzero_u64("0").error()), kZero);
  EXPECT_STREQ(message(parse_nonzero_u64("+000").error()), kZero);
  EXPECT_STREQ(message(parse_nonzero_u64("").error()), kEmpty);
  // The bad letter is reported and not the zero before it: the zero check applies to text that has
  // parsed.
  EXPECT_STREQ(message(parse_nonzero_u64("0a").error()), kDigit);
  EXPECT_EQ(*parse_nonzero_u64("1"), 1u);
}

TEST(TrimUnicodeWhitespace, RemovesTheWhiteSpacePropertyAtBothEnds) {
  EXPECT_EQ(trim_unicode_whitespace(" \t\n\v\f\r inf \r\n"), "inf");
  // U+0085, U+00A0, U+1680, U+2000, U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
  EXPECT_EQ(
      trim_unicode_whitespace("\u0085\u00a0\u1680\u2000\u200a3\u2028\u2029\u202f\u205f\u3000"),
      "3");
  EXPECT_EQ(trim_unicode_whitespace("a b"), "a b");
  EXPECT_EQ(trim_unicode_whitespace("   "), "");
  EXPECT_EQ(trim_unicode_whitespace(""), "");
  // Not white space: zero-width space U+200B, byte-order mark U+FEFF, an invalid byte.
  EXPECT_EQ(trim_unicode_whitespace("\u200b1\ufeff"), "\u200b1\ufeff");
  // The blanks go and the invalid byte stays, so trimming copes with text that is not UTF-8.
  EXPECT_EQ(trim_unicode_whitespace(" \xff "), "\xff");
}

TEST(Depth, ParsesInfOrAPositiveIntegerAfterTrimming) {
  EXPECT_EQ(*Depth::parse(" inf "), Depth::infinite());
  EXPECT_EQ(*Depth::parse("+3"), Depth::finite(3));
  EXPECT_EQ(*Depth::parse("\u3000"
                          "10\n"),
            Depth::finite(10));
  // Infinity has the largest 64-bit number as its limit, so it can be compared with a depth like a
  // finite one.
  EXPECT_EQ(Depth::parse("inf")->limit(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(Depth::finite(10).to_string(), "10");
  EXPECT_EQ(Depth::infinite().to_string(), "inf");
}

TEST(Depth, RejectionsCarryTheIntegerError) {
  const std::string prefix = "Value is neither \"inf\" nor a positive integer: ";
  // Keywords match by case: "Inf" is read as an integer and fails on its first letter. Two blanks
  // are trimmed to nothing and give the error for empty text.
  const std::pair<std::string, const char*> cases[] = {
      {"Inf", kDigit}, {"infinity", kDigit}, {"0", kZero},    {"", kEmpty},
      {"  ", kEmpty},  {"-1", kDigit},       {"1.5", kDigit}, {"18446744073709551616", kTooLarge},
  };
  for (const auto& [text, error] : cases) {
    auto parsed = Depth::parse(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message(), prefix + error) << text;
  }
}

TEST(Threads, ParsesAutoMaxOrAPositiveCount) {
  // The second field holds the count for Fixed and is 0 for Max and Auto, which matters because
  // the whole value is compared.
  EXPECT_EQ(*Threads::parse("max "), (Threads{Threads::Max, 0}));
  EXPECT_EQ(*Threads::parse(" auto"), (Threads{Threads::Auto, 0}));
  EXPECT_EQ(*Threads::parse("4"), (Threads{Threads::Fixed, 4}));
  EXPECT_EQ(Threads{}.to_string(), "auto");
  EXPECT_EQ((Threads{Threads::Max, 0}).to_string(), "max");
  EXPECT_EQ((Threads{Threads::Fixed, 8}).to_string(), "8");
}

TEST(Threads, RejectionsCarryTheIntegerError) {
  const std::string prefix = "Value is neither \"auto\", \"max\", nor a number: ";
  const std::pair<std::string, const char*> cases[] = {
      {"-1", kDigit},  {"0", kZero},     {"", kEmpty},
      {"Max", kDigit}, {"AUTO", kDigit}, {"18446744073709551616", kTooLarge},
  };
  for (const auto& [text, error] : cases) {
    auto parsed = Threads::parse(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message(), prefix + error) << text;
  }
}

TEST(Fraction, AcceptsValuesFromZeroUpToButExcludingOne) {
  EXPECT_EQ(Fraction::parse("0")->value(), 0.0f);
  EXPECT_EQ(Fraction::parse("0.99")->value(), 0.99f);
  EXPECT_EQ(Fraction::parse("0.01")->value(), 0.01f);
  EXPECT_EQ(Fraction::parse(".5")->value(), 0.5f);
  EXPECT_EQ(Fraction::parse("+0.25")->value(), 0.25f);
  EXPECT_EQ(Fraction::parse("5e-1")->value(), 0.5f);
  EXPECT_EQ(Fraction::parse("25E-2")->value(), 0.25f);
  EXPECT_EQ(Fraction::parse("0.")->value(), 0.0f);
  // Floats just below 1 are about 0.00000006 apart, so this text lands on 1 itself. The bound
  // applies to the rounded value and not to the text.
  EXPECT_FALSE(Fraction::parse("0.999999999"));  // rounds to 1.0f
  // Too small for a float: rounds to zero, which is a fraction.
  EXPECT_EQ(Fraction::parse("1e-60")->value(), 0.0f);
}

TEST(Fraction, AcceptsNegativeZeroAndNotANumber) {
  auto negative_zero = Fraction::parse("-0");
  ASSERT_TRUE(negative_zero);
  EXPECT_TRUE(std::signbit(negative_zero->value()));
  // The text is below zero but rounds to negative zero, which is not less than 0, so it passes
  // where -0.1 is refused.
  EXPECT_TRUE(std::signbit(Fraction::parse("-1e-60")->value()));
  for (const char* text : {"NaN", "nan", "-nan", "+NAN"}) {
    auto parsed = Fraction::parse(text);
    ASSERT_TRUE(parsed) << text;
    // NaN is not equal even to itself, so a comparison with an expected value could not succeed
    // here.
    EXPECT_TRUE(std::isnan(parsed->value())) << text;
  }
}

TEST(Fraction, RejectionMessages) {
  constexpr const char* kInvalid = "invalid float literal";
  constexpr const char* kUpper = "greater than or equal to 1";
  constexpr const char* kLower = "less than 0";
  // A well-formed number out of range gets the message of the bound it breaks. "1e60" is beyond
  // the largest float, about 3.4e38, and is still refused by the upper bound, as "inf" is, and not
  // as a bad literal. Blanks, a decimal comma and hexadecimal floats are outside the syntax.
  const std::pair<std::string, const char*> cases[] = {
      {"", "cannot parse float from empty string"},
      {" 0.1", kInvalid},
      {"0.1 ", kInvalid},
      {"0,1", kInvalid},
      {".", kInvalid},
      {"+", kInvalid},
      {"-", kInvalid},
      {"e5", kInvalid},
      {"1e", kInvalid},
      {"1e+", kInvalid},
      {"0x0.1p0", kInvalid},
      {"infin", kInvalid},
      {"nan1", kInvalid},
      {"--1", kInvalid},
      {"1", kUpper},
      {"1.0", kUpper},
      {"inf", kUpper},
      {"Infinity", kUpper},
      {"1e60", kUpper},
      {"-0.1", kLower},
      {"-0.5", kLower},
      {"-inf", kLower},
      {"-1e60", kLower},
  };
  for (const auto& [text, error] : cases) {
    auto parsed = Fraction::parse(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message(), error) << text;
  }
}

// As du reads -X: trailing white space goes, blank lines are skipped, leading blanks stay.
TEST(ExcludeFrom, OnePatternALine) {
  // "*.o" loses its trailing blanks and the carriage return, " b" and "\tc" keep their leading
  // blank, and "last" counts without a final newline.
  EXPECT_EQ(exclude_patterns("a\n\n  \n*.o  \r\n b\n\tc\t\nlast"),
            (std::vector<std::string>{"a", "*.o", " b", "\tc", "last"}));
  EXPECT_EQ(exclude_patterns(""), std::vector<std::string>{});
  EXPECT_EQ(exclude_patterns("\n\r\n"), std::vector<std::string>{});
}

TEST(ExcludeFrom, AFileThatCannotBeReadIsNamedWithTheReason) {
  // SystemInputs asks the real system, so this test relies on /nonexistent/patterns being absent
  // and on / being a directory.
  SystemInputs inputs;
  EXPECT_EQ(read_exclude_file("/nonexistent/patterns", inputs).error(),
            "cannot read '/nonexistent/patterns': No such file or directory");
  EXPECT_EQ(read_exclude_file("/", inputs).error(), "cannot read '/': Is a directory");
}

}  // namespace
}  // namespace vorn
