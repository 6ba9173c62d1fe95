// Widths too narrow for every row: the names and the bar give way first, then the deepest
// levels, with a warning that says what width shows them all, and a width that cannot hold
// even the root draws nothing and says so. No width prints nothing with status 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/scan_support.hpp"
#include "hostile/fixtures.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::lines_of;
using test::scan_both_ways;
using test::TempTree;

// Columns of a line of one-column characters (the chart's box and block characters).
std::size_t columns(const std::string& line) {
  std::size_t n = 0;
  for (const char c : line) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return n;
}

// top (sizes of 7 digits: a sparse file of 1,000,000 bytes) with rows at depths 0 to 3; the
// deepest, "big1".."big3", need a tree column of 13 and the whole line 28 columns.
TEST(NarrowWidths, EveryWidthFromOneToFortyShowsEveryRowOrSaysWhy) {
  TempTree t;
  t.sparse("top/alpha/beta/big1", 1000000);
  for (const char* name : {"top/alpha/beta/big2", "top/alpha/beta/big3", "top/alpha/small",
                           "top/gamma/g1", "top/gamma/g2"}) {
    t.file(name, 0);
  }
  const std::string levels_left_out =
      "warning: the chart shows {} of its 4 levels, the deeper ones left out: every level needs "
      "28 columns (--total-width=28, or --max-depth={} to stop there)\n";
  const auto warning = [&](int levels) {
    std::string text = levels_left_out;
    for (int i = 0; i < 2; ++i) text.replace(text.find("{}"), 2, std::to_string(levels));
    return text;
  };
  struct Expected {
    int rows;
    std::string err;  // after the status line's erasing
    int status = 0;
  };
  const auto expected = [&](int width) -> Expected {
    // Below 18 the fixed layouts of 14 tree columns hold every row, wider than asked.
    if (width < 18) return {10, ""};
    if (width <= 20) {
      return {0,
              "[error] " + std::to_string(width) +
                  " columns cannot hold the chart: showing every entry needs 28 columns "
                  "(--total-width=28)\n",
              1};
    }
    if (width <= 23) return {1, warning(1)};
    if (width <= 25) return {3, warning(2)};
    if (width <= 27) return {7, warning(3)};
    return {10, ""};
  };
  for (int width = 1; width <= 40; ++width) {
    SCOPED_TRACE("--total-width=" + std::to_string(width));
    const auto r =
        scan_both_ways({"--quantity=apparent-size", "--bytes-format=plain", "--min-ratio=0",
                        "--total-width=" + std::to_string(width), "top"},
                       t.root());
    const Expected want = expected(width);
    const auto lines = lines_of(r.out);
    EXPECT_EQ(r.status, want.status);
    EXPECT_EQ(r.err, "\r\r" + want.err);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(want.rows)) << r.out;
    EXPECT_FALSE(r.out.empty() && r.status == 0);
    if (lines.empty()) continue;
    // The root stays, on the last line, with its whole share.
    EXPECT_NE(lines.back().find("top"), std::string::npos) << lines.back();
    EXPECT_TRUE(lines.back().ends_with("│100%")) << lines.back();
    // From 18 columns on, every line takes the whole width; below, the fixed layouts' own.
    const std::size_t line_width = width >= 18 ? width : width <= 14 ? 30 : 47;
    for (const auto& line : lines) EXPECT_EQ(columns(line), line_width) << line;
  }
}

// With fixed column widths the tree column is the user's: the levels it holds are shown, or,
// when it cannot hold the root, nothing.
TEST(NarrowWidths, FixedColumnWidthsShowTheLevelsTheTreeColumnHolds) {
  TempTree t;
  t.file("r/aaaa/bbbb/cccc", 0);
  const std::vector<std::string> items{"--quantity=item-count", "--bytes-format=plain"};
  auto args = items;
  args.insert(args.end(), {"--column-width", "10", "3", "r"});
  const auto cut = scan_both_ways(args, t.root());
  EXPECT_EQ(cut.out,
            "3   ┌──aaaa│██ │ 75%\n"
            "4 ┌─┴r     │███│100%\n");
  EXPECT_EQ(cut.err,
            "\r\rwarning: the chart shows 2 of its 4 levels, the deeper ones left out: every level "
            "needs a tree column of 13 (--column-width 13 3, or --max-depth=2 to stop there)\n");
  EXPECT_EQ(cut.status, 0);
  args = items;
  args.insert(args.end(), {"--column-width", "3", "3", "r"});
  const auto none = scan_both_ways(args, t.root());
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(
      none.err,
      "\r\r[error] a tree column of 3 cannot hold the chart: showing every entry needs a tree "
      "column of 13 (--column-width 13 3)\n");
  EXPECT_EQ(none.status, 1);
}

}  // namespace
}  // namespace vorn
