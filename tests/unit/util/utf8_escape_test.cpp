/*
 * Checks which characters escape_control_characters rewrites and that everything else passes
 * through byte for byte. Besides the C0 and C1 controls and DEL, it escapes the bidirectional
 * embeddings, overrides and isolates.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/utf8.hpp"

namespace vorn {
namespace {

TEST(EscapeControlCharacters, ReplacesEveryControlCharacterAndNothingElse) {
  using namespace std::string_literals;
  struct Case {
    std::string text, escaped;
  };
  const Case cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"tab\there", "tab\\there"},
      {"cr\rlf\n", "cr\\rlf\\n"},
      {"nul\0x"s, "nul\\0x"},
      {"\x1b[31mred", "\\u{1b}[31mred"},
      {"\x01\x1f\x7f", "\\u{1}\\u{1f}\\u{7f}"},
      {"c1 \xc2\x80 \xc2\x9b \xc2\x9f", "c1 \\u{80} \\u{9b} \\u{9f}"},
      {"\xc2\xa0 é 日本 \\ \"", "\xc2\xa0 é 日本 \\ \""},  // U+00A0 is past the C1 range
      {"stray \x9b byte", "stray \\x9B byte"},
      // Every embedding, override and isolate, and the neighbours of both ranges left alone.
      {"\u2029\u202a\u202b\u202c\u202d\u202e\u202f",
       "\u2029\\u{202a}\\u{202b}\\u{202c}\\u{202d}\\u{202e}\u202f"},
      {"\u2065\u2066\u2067\u2068\u2069\u206a", "\u2065\\u{2066}\\u{2067}\\u{2068}\\u{2069}\u206a"},
      {"txt.\u202egpj.exe \u200e", "txt.\\u{202e}gpj.exe \u200e"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_control_characters(c.text), c.escaped) << c.text;
}

}  // namespace
}  // namespace vorn
