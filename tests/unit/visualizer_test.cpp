#include "visualizer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/chart_passes.hpp"
#include "unit/visualizer/chart_fixture.hpp"
#include "util/utf8.hpp"

namespace vorn {
namespace {

using namespace vorn::test;
using Lines = std::vector<std::string>;

std::string full(std::size_t n) {
  return times(n, "█");
}

TEST(Visualizer, TotalWidthExampleTopDown) {
  const auto tree = small_tree();
  const Lines lines{
      "  1.0K └─┬r  │" + full(21) + "│100%",
      "600      ├──a│" + full(13) + "        │ 60%",
      "400      └──b│" + full(8) + "             │ 40%",
  };
  const auto visualizer = chart(tree, total(40));
  EXPECT_EQ(chart_rows(visualizer), lines);
  EXPECT_EQ(visualizer.text(), lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");
  for (const auto& line : lines) EXPECT_EQ(display_width(line), 40u);
}

TEST(Visualizer, BottomUpPrintsTheRootLast) {
  const auto tree = small_tree();
  const auto visualizer = chart(tree, total(40), Direction::BottomUp);
  const Lines lines{
      "  1.0K ┌─┴r  │" + full(21) + "│100%",
      "600      ├──a│" + full(13) + "        │ 60%",
      "400      ┌──b│" + full(8) + "             │ 40%",
  };
  EXPECT_EQ(chart_rows(visualizer), lines);
  EXPECT_EQ(visualizer.text(), lines[2] + "\n" + lines[1] + "\n" + lines[0] + "\n");
}

TEST(Visualizer, RightAlignedBarsEndWithTheFullBlocks) {
  const auto tree = small_tree();
  const auto lines = text_lines(chart(tree, total(40), Direction::TopDown, BarAlignment::Right));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "  1.0K └─┬r  │" + full(21) + "│100%");
  EXPECT_EQ(lines[1], "600      ├──a│        " + full(13) + "│ 60%");
}

TEST(Visualizer, ShadesInAFullChart) {
  // r 1000 > p 600 > q 400 > s 200 > t 100 (depth 4), p being the last child of r.
  const auto tree =
      node("r", 0,
           {leaf("o", 400), node("p", 200, {node("q", 200, {node("s", 100, {leaf("t", 100)})})})});
  const auto lines = text_lines(chart(tree, components(20, 21)));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "400        └─┬q    │████████░░░░░        │ 40%");
  EXPECT_EQ(lines[5], "100            └──t│██▓▓▒▒▒▒░░░░░        │ 10%");
}

TEST(Visualizer, RestartsWithOtherWidthsWhenTheFirstChoiceDoesNotFit) {
  const auto tree = small_tree();  // size column 6, so the fixed minimum is 13
  struct Case {
    ColumnWidthDistribution widths;
    std::size_t bar;
  };
  const Case cases[] = {
      {total(17), 20},         // above the minimum, below 18
      {total(5), 3},           // at most the minimum
      {total(13), 3},          //
      {components(30, 0), 1},  // a bar is never empty
      {components(30, 10), 10},
  };
  for (const auto& c : cases) {
    const auto lines = text_lines(chart(tree, c.widths));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "  1.0K └─┬r  │" + full(c.bar) + "│100%") << c.bar;
  }
  // A tree column too narrow for the children leaves them out.
  EXPECT_EQ(text_lines(chart(tree, components(5, 10))),
            (Lines{"  1.0K └──r│" + full(10) + "│100%"}));
  // The tree column is as wide as the widest slice, not the 30 allowed.
  EXPECT_EQ(text_lines(chart(tree, components(30, 10)))[1],
            "600      ├──a│" + full(6) + "    │ 60%");
}

TEST(Visualizer, TreeColumnThatTakesTheWholeWidthLeavesOneBarColumn) {
  // Ten-digit size texts make the minimum 17, so the tree column can reach width - 17 and
  // nothing is left for the bar: the chart is drawn again with a tree column of 30 and a bar
  // of 1.
  const auto tree = node("r", 1000000000, {leaf("abcdefghijklmnopqrstuvwxyz", 1000000000)});
  const auto lines = text_lines(
      chart(tree, total(30), Direction::TopDown, BarAlignment::Left, BytesFormat::PlainNumber));
  const Lines expected{
      "2000000000 └─┬r" + std::string(26, ' ') + "│█│100%",
      "1000000000   └──abcdefghijklmnopqrstuv...│█│ 50%",
  };
  EXPECT_EQ(lines, expected);
}

TEST(Visualizer, RootOfSizeZeroDrawsBlankBars) {
  const auto tree = node("r", 0, {leaf("a", 0)});
  const auto lines = text_lines(chart(tree, components(20, 5)));
  EXPECT_EQ(lines, (Lines{"0    └─┬r  │     │  0%", "0      └──a│     │  0%"}));
}

TEST(Visualizer, BlocksIgnoreTheBytesFormat) {
  using BlockTree = DataTree<std::string, Blocks>;
  const auto tree = BlockTree::file("f", Blocks{1234567});
  const Visualizer<std::string, Blocks> visualizer{components(20, 4), tree};
  EXPECT_EQ(visualizer.text(), "1234567 ┌──f│████│100%\n");
}

TEST(Visualizer, SharesOfHugeSizesAreExact) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  const auto single = leaf("h", kMax);
  EXPECT_EQ(text_lines(chart(single, components(20, 10))),
            (Lines{"18446.7P └──h│" + full(10) + "│100%"}));
  const auto halves = Tree::from_parts("r", Bytes{kMax}, {leaf("a", kMax / 2 + 1)});
  const auto lines = text_lines(chart(halves, components(20, 10)));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], " 9223.4P   └──a│" + full(5) + "     │ 50%");
}

TEST(Visualizer, DeepChainShowsTheLevelsThatFitAndSaysSo) {
  constexpr std::size_t kDepth = 100000;
  const Tree deep = chain(kDepth);
  const auto visualizer = chart(deep, total(150));
  ChartFit fit;
  std::string text;
  visualizer.write_text(
      [&](std::string_view piece) {
        text += piece;
        return true;
      },
      &fit);
  EXPECT_EQ(text, visualizer.text());
  const auto lines = text_lines(visualizer);
  // Sizes up to "100.0K" (6 columns) and a bar of one column leave a tree column of 136: a row
  // at depth n named "d" needs 2n + 4 columns, so depths 0 to 66 are shown, every one of them.
  ASSERT_EQ(lines.size(), 67u);
  EXPECT_TRUE(lines[0].starts_with("100.0K └─┬d  ")) << lines[0];
  EXPECT_TRUE(lines[66].starts_with(" 99.9K " + times(66, "  ") + "└──d│█│")) << lines[66];
  for (const auto& line : lines) EXPECT_EQ(display_width(line), 150u);
  EXPECT_EQ(fit.kind, ChartFit::Kind::LevelsLeftOut);
  EXPECT_EQ(fit.message,
            "the chart shows 67 of its 100001 levels, the deeper ones left out: every level needs "
            "200018 columns (--total-width=200018, or --max-depth=67 to stop there)");
}

// Where names cut to "..." can show every row, the tree column takes what the deepest row
// needs from the bar; where even the root does not fit, nothing is drawn.
TEST(Visualizer, NarrowWidthsCutNamesAndBarsBeforeRows) {
  const auto tree = node("r", 0, {node("alpha", 0, {leaf("betamax", 600)}), leaf("gamma", 400)});
  // The first layout gives the tree column 9 columns, too few for any row at depth 2; "b..."
  // needs 11.
  EXPECT_EQ(text_lines(chart(tree, total(26))), (Lines{
                                                    "  1.0K └─┬r       │██│100%",
                                                    "600      ├─┬alpha │█ │ 60%",
                                                    "600      │ └──b...│█ │ 60%",
                                                    "400      └──gamma │█ │ 40%",
                                                }));
  const auto root = node("(total)", 0, {tree});
  for (const auto& width : {total(20), components(6, 10)}) {
    ChartFit fit;
    EXPECT_TRUE(chart(root, width).write_text([](std::string_view) { return false; }, &fit));
    EXPECT_EQ(fit.kind, ChartFit::Kind::NoRoom);
    EXPECT_EQ(chart(root, width).text(), "");
  }
  ChartFit fit;
  chart(root, total(20)).write_text([](std::string_view) { return false; }, &fit);
  EXPECT_EQ(fit.message,
            "20 columns cannot hold the chart: showing every entry needs 27 columns "
            "(--total-width=27)");
}

TEST(Visualizer, ControlCharactersInNamesAreEscapedForTheTerminal) {
  const auto tree = node("r", 0, {leaf("a\x1b[2Jb\n", 1)});
  auto visualizer = chart(tree, components(40, 4));
  visualizer.escape_control_characters = true;
  EXPECT_EQ(text_lines(visualizer)[1], "1      └──a\\u{1b}[2Jb\\n│████│100%");
  visualizer.escape_control_characters = false;
  // The name's own line feed would split the line: the text is compared whole.
  EXPECT_TRUE(visualizer.text().ends_with("\n1      └──a\x1b[2Jb\n│████│100%\n"));
}

TEST(Visualizer, ScannedNamesAreDrawnInTheirTextForm) {
  using ScanTree = DataTree<OsStringDisplay, Blocks>;
  std::vector<ScanTree> children;
  children.push_back(ScanTree::file(OsStringDisplay("a\xff"
                                                    "b"),
                                    Blocks{1}));
  const auto tree = ScanTree::dir(OsStringDisplay("r"), Blocks{1}, std::move(children));
  const Visualizer<OsStringDisplay, Blocks> visualizer{components(20, 2), tree, Direction::TopDown};
  EXPECT_EQ(text_lines(visualizer),
            (Lines{"2 └─┬r         │██│100%", "1   └──\"a\\xFFb\"│█ │ 50%"}));
}

}  // namespace
}  // namespace vorn
