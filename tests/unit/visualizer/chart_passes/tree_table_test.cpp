/*
 * Checks the pass that draws the tree column within a maximum width. It takes the rows of
 * render_initial, shortens names that are too long, and leaves out rows that cannot hold even a
 * shortened name, together with their subtrees. Connectors and child counts must then match the
 * rows still shown. A slice takes two columns per ancestor level, three for its connector, and the
 * width of its name.
 */
#include "support/chart_passes/tree_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/visualizer/chart_fixture.hpp"

namespace vorn::test {
namespace {

struct Column {
  std::vector<std::string> slices;  // shown rows, table order
  std::size_t width;
};

// The limit under test is max_width, handed straight to render_tree; the total of 80 belongs to
// the visualizer alone.
Column tree_column(const Tree& tree, std::size_t max_width,
                   Direction direction = Direction::TopDown) {
  const auto visualizer = chart(tree, total(80), direction);
  const auto table = render_tree(visualizer, render_initial(visualizer), max_width);
  Column column{{}, table.tree_column_width};
  for (const auto& row : table.rows) column.slices.push_back(row.tree_horizontal_slice.text());
  return column;
}

using Slices = std::vector<std::string>;

TEST(RenderTree, SlicesTopDownAndBottomUp) {
  const auto tree = node("r", 0, {node("a", 0, {leaf("x", 1)}), leaf("b", 1)});
  EXPECT_EQ(tree_column(tree, 80).slices, (Slices{"└─┬r", "  ├─┬a", "  │ └──x", "  └──b"}));
  // Bottom-up changes the connectors but not the table order: the root still comes first.
  const auto bottom_up = tree_column(tree, 80, Direction::BottomUp);
  EXPECT_EQ(bottom_up.slices, (Slices{"┌─┴r", "  ├─┴a", "  │ ┌──x", "  ┌──b"}));
  // The widest row is x at depth 2: 2 * 2 + 3 + 1 = 8.
  EXPECT_EQ(bottom_up.width, 8u);
}

TEST(RenderTree, LongNameIsCutToTheWidth) {
  const auto tree = node("r", 0, {leaf("abcdefghijklmnop", 2), leaf("b", 1)});
  // At depth 1 the indent and connector take 5 of the 12 columns, which leaves 7: four letters and
  // the dots.
  const auto column = tree_column(tree, 12);
  EXPECT_EQ(column.slices, (Slices{"└─┬r", "  ├──abcd...", "  └──b"}));
  EXPECT_EQ(column.width, 12u);
}

TEST(RenderTree, DoubleWidthNameIsCutBetweenCharacters) {
  // Room for 3 columns holds one two-column character: the slice ends one column short.
  const auto tree = node("r", 0, {leaf("日本語テキスト", 2)});
  const auto column = tree_column(tree, 11);
  EXPECT_EQ(column.slices, (Slices{"└─┬r", "  └──日..."}));
  EXPECT_EQ(column.width, 10u);
}

TEST(RenderTree, RowsThatCannotFitAreLeftOutWithTheirSubtrees) {
  const auto tree =
      node("r", 0, {node("abcd", 0, {leaf("x", 1)}), leaf("abc", 1), leaf("wxyz", 1)});
  // At depth 1 a width of 8 leaves no room for a cut name: "abcd" goes with its child "x",
  // "abc" fits unshortened, and "abc" becomes the last shown child.
  EXPECT_EQ(tree_column(tree, 8).slices, (Slices{"└─┬r", "  └──abc"}));
}

// Each child needs 2 + 3 + 4 = 9 columns and neither can be shortened at 8. The root must then
// lose its downward branch, or it would point at nothing.
TEST(RenderTree, AllChildrenLeftOutTakesTheRootsBranch) {
  const auto tree = node("r", 0, {leaf("abcd", 1), leaf("wxyz", 1)});
  EXPECT_EQ(tree_column(tree, 8).slices, (Slices{"└──r"}));
  EXPECT_EQ(tree_column(tree, 8, Direction::BottomUp).slices, (Slices{"┌──r"}));
}

TEST(RenderTree, TrailingLeftOutSiblingsMakeTheThirdLastTheLast) {
  const auto tree = node(
      "r", 0,
      {node("a", 0, {leaf("x", 1), leaf("y", 1)}), leaf("bbbbbbbbbb", 1), leaf("cccccccccc", 1)});
  // "a" gets the last connector; the "│ " its children inherit from it stays.
  EXPECT_EQ(tree_column(tree, 8).slices, (Slices{"└─┬r", "  └─┬a", "  │ ├──x", "  │ └──y"}));
  EXPECT_EQ(tree_column(tree, 8, Direction::BottomUp).slices,
            (Slices{"┌─┴r", "  ┌─┴a", "  │ ├──x", "  │ ┌──y"}));
}

// The long name is dropped, but a still has a shown sibling after it and c was already last.
TEST(RenderTree, LeftOutMiddleSiblingChangesNoConnector) {
  const auto tree = node("r", 0, {leaf("a", 1), leaf("bbbbbbbbbb", 1), leaf("c", 1)});
  EXPECT_EQ(tree_column(tree, 8).slices, (Slices{"└─┬r", "  ├──a", "  └──c"}));
}

TEST(RenderTree, RowLeftOutWithItsParentStillCountsTowardsTheWidth) {
  // "abcd" fails at depth 1; its child "x" fits (8 columns) but goes with it.
  const auto tree = node("r", 0, {node("abcd", 0, {leaf("x", 1)})});
  const auto column = tree_column(tree, 8);
  EXPECT_EQ(column.slices, (Slices{"└──r"}));
  EXPECT_EQ(column.width, 8u);
}

// The root has no indent, yet 6 columns are used up by the connector and the dots alone, so
// "(total)" cannot be cut to fit. With the root gone nothing remains and the width is 0.
TEST(RenderTree, NarrowWidthLeavesOutEveryRow) {
  const auto tree = node("(total)", 0, {leaf("abc", 1)});
  const auto column = tree_column(tree, 6);
  EXPECT_TRUE(column.slices.empty());
  EXPECT_EQ(column.width, 0u);
}

TEST(RenderTree, ShownChildrenAreCountedOnTheRow) {
  const auto tree = node("r", 0, {leaf("a", 1), leaf("bbbbbbbbbb", 1)});
  const auto visualizer = chart(tree, total(80));
  const auto table = render_tree(visualizer, render_initial(visualizer), 8);
  ASSERT_EQ(table.rows.size(), 2u);
  // The count drops from 2 to 1, as it covers shown children and not those in the tree.
  EXPECT_EQ(table.rows[0].node.children_count, 1u);
}

TEST(TreeHorizontalSlice, TruncateFailsWithoutRoomAndLeavesTheSliceUnchanged) {
  using P = SiblingPosition;
  TreeHorizontalSlice slice{{P::NotLast, P::Last}, {P::Last, Direction::TopDown, false}, "abc"};
  EXPECT_EQ(slice.text(), "│   └──abc");
  EXPECT_EQ(slice.width(), 10u);
  // The slice is exactly 10 wide, so it already fits and the name is not touched.
  EXPECT_TRUE(slice.truncate(10));
  EXPECT_EQ(slice.name, "abc");
  EXPECT_FALSE(slice.truncate(9));  // 9 <= 2 * 2 + 6
  EXPECT_EQ(slice.name, "abc");
  slice.name = "abcdef";
  // Now 4 + 3 + 6 = 13 columns are one too many; 12 less indent, connector and dots leaves two
  // letters.
  EXPECT_TRUE(slice.truncate(12));
  EXPECT_EQ(slice.text(), "│   └──ab...");
}

TEST(RenderTree, EscapedNamesAreMeasuredEscaped) {
  const auto tree = node("r", 0, {leaf("a\tb", 1)});
  auto visualizer = chart(tree, total(80));
  visualizer.escape_control_characters = true;
  auto table = render_tree(visualizer, render_initial(visualizer), 80);
  EXPECT_EQ(table.rows[1].tree_horizontal_slice.name, "a\\tb");
  // The escaped tab counts as two characters: 2 + 3 + 4 = 9.
  EXPECT_EQ(table.tree_column_width, 9u);
  visualizer.escape_control_characters = false;
  table = render_tree(visualizer, render_initial(visualizer), 80);
  EXPECT_EQ(table.rows[1].tree_horizontal_slice.name, "a\tb");
}

}  // namespace
}  // namespace vorn::test
