#include "util/os_string_display.hpp"

#include <gtest/gtest.h>

#include <string>

#include "util/utf8.hpp"

namespace vorn {
namespace {

TEST(OsStringDisplay, ValidUtf8IsWrittenUnchanged) {
  for (const std::string name : {"plain.txt", "say \"hi\"", "line\nfeed", "tab\there",
                                 "back\\slash", "caf\u00e9", "e\u0301", "\u65e5\u672c", ""}) {
    EXPECT_EQ(OsStringDisplay(name).text(), name);
  }
}

TEST(OsStringDisplay, InvalidUtf8IsWrittenQuoted) {
  const OsStringDisplay name(
      std::string("a\xff"
                  "b"));
  EXPECT_EQ(name.text(), "\"a\\xFFb\"");
  EXPECT_EQ(name.text().size(), 8u);
  EXPECT_EQ(name.debug(), "OsStringDisplay(\"a\\xFFb\")");
  // Once quoted, every escape applies, including to the valid parts of the name.
  EXPECT_EQ(OsStringDisplay(std::string("\"q\"\n\xc0")).text(), "\"\\\"q\\\"\\n\\xC0\"");
}

TEST(OsStringDisplay, DebugTextIsAlwaysQuoted) {
  EXPECT_EQ(OsStringDisplay("dir").debug(), "OsStringDisplay(\"dir\")");
  EXPECT_EQ(OsStringDisplay("it's").debug(), "OsStringDisplay(\"it's\")");
}

TEST(OsStringDisplay, BytesSurviveEveryLengthCopyAndMove) {
  // 15 bytes fit in place, 16 need a block of their own; NUL and 0xFF are ordinary bytes.
  for (const std::size_t length : {0, 1, 14, 15, 16, 17, 255, 4096}) {
    std::string raw(length, 'x');
    for (std::size_t i = 0; i < length; ++i) raw[i] = static_cast<char>((i * 37) % 256);
    SCOPED_TRACE(length);
    const OsStringDisplay original(raw);
    EXPECT_EQ(original.bytes(), raw);
    OsStringDisplay copy = original;
    EXPECT_EQ(copy.bytes(), raw);
    OsStringDisplay moved = std::move(copy);
    EXPECT_EQ(moved.bytes(), raw);
    EXPECT_EQ(copy.bytes(), "");  // NOLINT(bugprone-use-after-move): a moved name is empty
    OsStringDisplay assigned("short");
    assigned = moved;
    EXPECT_EQ(assigned.bytes(), raw);
    assigned = OsStringDisplay(std::string(300, 'y'));
    EXPECT_EQ(assigned.bytes(), std::string(300, 'y'));
    assigned = std::move(moved);
    EXPECT_EQ(assigned, original);
    EXPECT_EQ(std::move(assigned).into_bytes(), raw);
  }
}

TEST(Quoted, EscapesOfTheQuotedForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"a\tb", "\"a\\tb\""},
      {"a\rb", "\"a\\rb\""},
      {"a\nb", "\"a\\nb\""},
      {std::string("a\0b", 3), "\"a\\0b\""},
      {"a\\b", "\"a\\\\b\""},
      {"a\"b", "\"a\\\"b\""},
      {"it's", "\"it's\""},  // single quotes stay
      {"\x01\x1b\x7f", "\"\\u{1}\\u{1b}\\u{7f}\""},
      // A combining mark is escaped even after a base letter.
      {"e\u0301", "\"e\\u{301}\""},
      {"\u200b", "\"\\u{200b}\""},  // zero-width space, a format character
      {"\u00a0", "\"\\u{a0}\""},    // no-break space is not printable
      {" ", "\" \""},               // a plain space is
      {"caf\u00e9 \u65e5", "\"caf\u00e9 \u65e5\""},
      {"\xff", "\"\\xFF\""},
      {"\x80", "\"\\x80\""},
      // Each byte of a broken or forbidden sequence is escaped alone.
      {"\xe6\x97", "\"\\xE6\\x97\""},
      {"\xc0\xaf", "\"\\xC0\\xAF\""},           // overlong "/"
      {"\xed\xa0\x80", "\"\\xED\\xA0\\x80\""},  // a surrogate
      {"\xe6\x97"
       "a",
       "\"\\xE6\\x97a\""},
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(vorn::quoted(raw), expected) << expected;
}

}  // namespace
}  // namespace vorn
