#include "json_data/syntax.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <boost/json.hpp>

#include <cstdio>
#include <random>
#include <string>

#include "support/text_edit.hpp"
#include "support/thread_stack.hpp"

namespace vorn::json {
namespace {

// Whether the strict syntax accepts `text` as one value with only whitespace around it;
// `error` gets its message otherwise.
bool accepted(std::string_view text, std::string* error = nullptr) {
  FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
  ::lseek(fileno(file), 0, SEEK_SET);
  Syntax syntax(fileno(file));
  const bool ok = syntax.skip_value() && syntax.skip_ws() < 0;
  if (!ok && error && syntax.error()) *error = *syntax.error();
  std::fclose(file);
  return ok;
}

// Our syntax has no nesting limit, and Boost.JSON's (127 by default) is raised past any depth
// tested here, so the two are compared on the syntax alone.
bool boost_accepts(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = std::size_t{1} << 20;
  boost::system::error_code ec;
  boost::json::parse(boost::json::string_view(text.data(), text.size()), ec, {}, options);
  return !ec;
}

TEST(JsonSyntax, FloatTextIsShortestWithPointOrExponent) {
  EXPECT_EQ(float_text(1.5), "1.5");
  EXPECT_EQ(float_text(100.0), "100.0");
  EXPECT_EQ(float_text(-0.0), "-0.0");
  EXPECT_EQ(float_text(18446744073709551616.0), "1.8446744073709552e19");
  EXPECT_EQ(float_text(1e15), "1000000000000000.0");
  EXPECT_EQ(float_text(1e16), "1e16");
  EXPECT_EQ(float_text(0.0001), "0.0001");
  EXPECT_EQ(float_text(0.00001), "0.00001");
  EXPECT_EQ(float_text(0.000001), "1e-6");
  EXPECT_EQ(float_text(1.25e-7), "1.25e-7");
  EXPECT_EQ(float_text(-12.5), "-12.5");
}

// Mutations of valid documents must be accepted or refused exactly as Boost.JSON does.
TEST(JsonSyntax, AgreesWithBoostJsonOnMutatedDocuments) {
  const std::string seeds[] = {
      R"({"schema-version":"2026-04-02","vorn":null,"unit":"bytes","tree":{"name":"r\u00e9\n","size":1,"children":[{"name":"a","size":0,"children":[]}]}})",
      R"([1,-2,3.5e+3,0,-0.0,true,false,null,"\ud83d\ude00\"\\\/\b\f\n\r\t",{},[],{"a":[{}]}])",
      "\"\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80\"",
  };
  const std::string alphabet =
      "{}[]:,\"\\0123456789.eE+-tfnulrsa \n\t\x01\x7f\xC3\xA9\xED\xA0\x80\xFF";
  std::mt19937 rng(12345);
  int checked = 0;
  for (const auto& seed : seeds) {
    ASSERT_TRUE(accepted(seed)) << seed;
    for (int round = 0; round < 3000; ++round) {
      std::string text = seed;
      const int edits = 1 + static_cast<int>(rng() % 3);
      for (int e = 0; e < edits && !text.empty(); ++e) {
        const auto at = rng() % text.size();
        test::edit_at(text, at, rng, alphabet);
      }
      std::string error;
      const bool ours = accepted(text, &error);
      // A number beyond the double range is refused here; Boost.JSON reads it as infinity.
      if (error.starts_with("number out of range")) continue;
      EXPECT_EQ(ours, boost_accepts(text)) << text;
      ++checked;
    }
  }
  EXPECT_GT(checked, 8000);
}

// The run a string's reading takes as it is, looked at eight bytes at a time where it can:
// every byte that ends it, at every place in and around a word, and sequences the end cuts.
TEST(JsonSyntax, PlainStringPrefixStopsWhereTheStringNeedsALook) {
  std::string stoppers = {'"', '\\', '\xFF', '\xC0', '\xED'};
  for (int c = 0; c < 0x20; ++c) stoppers += static_cast<char>(c);
  for (const char stop : stoppers) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::string text(24, 'a');
      text[at] = stop;
      EXPECT_EQ(plain_string_prefix(text), at)
          << int(static_cast<unsigned char>(stop)) << " at " << at;
    }
  }
  const std::string_view printable = "plain text, DEL \x7f and ~ included";
  EXPECT_EQ(plain_string_prefix(printable), printable.size());
  EXPECT_EQ(plain_string_prefix("caf\xC3\xA9 \xE6\x95\xB0 \xF0\x9F\x98\x80\"rest"), 14u);
  // Well-formed only: no surrogate, overlong form or code point past U+10FFFF.
  EXPECT_EQ(plain_string_prefix("ab\xED\xA0\x80"), 2u);
  EXPECT_EQ(plain_string_prefix("ab\xE0\x80\xAF"), 2u);
  EXPECT_EQ(plain_string_prefix("ab\xF4\x90\x80\x80"), 2u);
  EXPECT_EQ(plain_string_prefix("ab\xC3("), 2u);
  // A sequence the view cuts short is not read past its end, whatever follows in memory.
  const std::string whole = "abcdefgh\xE6\x95\xB0";
  for (std::size_t cut = 8; cut < whole.size(); ++cut) {
    EXPECT_EQ(plain_string_prefix(std::string_view(whole.data(), cut)), 8u) << cut;
  }
  EXPECT_EQ(plain_string_prefix(whole), whole.size());
}

// Boost.JSON's parser recurses once per level, so a deep text is given to it on a large
// stack; ours keeps its open arrays and objects on the heap and runs on the test's own.
bool boost_accepts_deep(std::string_view text) {
  bool ok = false;
  test::run_on_thread([&] { ok = boost_accepts(text); });
  return ok;
}

TEST(JsonSyntax, AnyNestingDepthIsAcceptedAsBoostJsonAcceptsIt) {
  for (const std::size_t depth : {127, 128, 100000}) {
    SCOPED_TRACE(depth);
    const auto open = std::string(depth, '[');
    const auto text = open + std::string(depth, ']');
    EXPECT_TRUE(accepted(text));
    EXPECT_TRUE(boost_accepts_deep(text));
    // Objects and arrays interleaved, and one bracket short.
    std::string mixed;
    for (std::size_t i = 0; i < depth; ++i) mixed += R"({"k":[)";
    for (std::size_t i = 0; i < depth; ++i) mixed += "]}";
    EXPECT_TRUE(accepted(mixed));
    EXPECT_TRUE(boost_accepts_deep(mixed));
    const auto short_one = text.substr(0, text.size() - 1);
    std::string error;
    EXPECT_FALSE(accepted(short_one, &error));
    EXPECT_FALSE(boost_accepts_deep(short_one));
    EXPECT_EQ(error,
              "EOF while parsing a list at line 1 column " + std::to_string(short_one.size()));
  }
}

}  // namespace
}  // namespace vorn::json
