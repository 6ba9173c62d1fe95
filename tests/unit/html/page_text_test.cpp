#include "html/page_text.hpp"

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include <string>

namespace vorn::html {
namespace {

using namespace std::string_literals;

TEST(ShownName, IsValidUtf8ThatCanNeitherBreakNorReorderALine) {
  struct Case {
    std::string bytes, shown;
  };
  const Case cases[] = {
      {"plain.txt", "plain.txt"},
      {"caf\xe9", "caf\xef\xbf\xbd"},
      {"\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"two\nlines", "two\\nlines"},
      {"rtl\u202etxt.exe", "rtl\\u{202e}txt.exe"},
      {"nul\0byte"s, "nul\\0byte"},
      // Markup and quotes are not the name's concern: they are escaped where they land.
      {"<img src=x>\"'\\", "<img src=x>\"'\\"},
      {"line\u2028sep", "line\u2028sep"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_name(c.bytes), c.shown) << c.bytes;
}

TEST(AppendMarkup, EscapesWhatCouldOpenATagOrEndAnAttribute) {
  std::string out;
  append_markup(out, "</script><img src=x onerror=\"alert('1')\"> & done");
  EXPECT_EQ(out,
            "&lt;/script&gt;&lt;img src=x onerror=&quot;alert(&#39;1&#39;)&quot;&gt; &amp; done");
}

// Inside the data's script element nothing may look like markup, and the string must still
// read back as the same text.
TEST(AppendScriptString, HoldsNoMarkupAndReadsBackUnchanged) {
  const std::string texts[] = {
      "</script><script>alert(1)</script>",
      "<!-- <script>",
      "quote\" back\\slash & amp",
      "line\u2028para\u2029end",
      "tab\tcontrol\x01",
  };
  for (const auto& text : texts) {
    std::string out;
    append_script_string(out, text);
    for (const char c : {'<', '>', '&'}) EXPECT_EQ(out.find(c), std::string::npos) << out;
    EXPECT_EQ(out.find("\u2028"), std::string::npos) << out;
    EXPECT_EQ(out.find("\u2029"), std::string::npos) << out;
    EXPECT_EQ(boost::json::parse(out).as_string(), text) << out;
  }
}

}  // namespace
}  // namespace vorn::html
