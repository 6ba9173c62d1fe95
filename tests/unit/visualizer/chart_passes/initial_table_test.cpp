/*
 * Checks the first pass of the chart, which flattens a tree into rows before any column is fitted
 * to a width. Rows refer to their parent and preceding sibling by index into the same table, with
 * kNoRow where there is none, so these links rely on the pre-order positions. Each row also
 * carries its size and percentage texts and the sizes of its ancestors.
 */
#include "support/chart_passes/initial_table.hpp"

#include <gtest/gtest.h>

#include "unit/visualizer/chart_fixture.hpp"

namespace vorn::test {
namespace {

TEST(RenderInitial, RowsArePreOrderWithSiblingsAndAncestors) {
  const auto tree = node(
      "r", 0,
      {node("a", 0, {node("x", 0, {node("y", 0, {leaf("z", 5)})})}), leaf("b", 3), leaf("c", 2)});
  const auto table = render_initial(chart(tree, total(80)));
  const auto& rows = table.rows;
  ASSERT_EQ(rows.size(), 7u);
  const char* names[] = {"r", "a", "x", "y", "z", "b", "c"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(*rows[i].node.name, names[i]);
    // The stored index must equal the position in the vector, because parent and preceding_sibling
    // are such positions.
    EXPECT_EQ(rows[i].node.row_index, i);
  }
  // The root.
  EXPECT_EQ(rows[0].parent, kNoRow);
  EXPECT_EQ(rows[0].preceding_sibling, kNoRow);
  EXPECT_EQ(rows[0].node.sibling_count, 1u);
  EXPECT_EQ(rows[0].depth, 0u);
  EXPECT_EQ(rows[0].percentage_text, "100%");
  // b follows a's whole subtree but its preceding sibling is a itself.
  EXPECT_EQ(rows[5].preceding_sibling, 1u);
  EXPECT_EQ(rows[5].parent, 0u);
  EXPECT_EQ(rows[6].node.sibling_index, 2u);
  EXPECT_EQ(rows[6].node.sibling_count, 3u);
  EXPECT_EQ(rows[6].preceding_sibling, 5u);
  // z at depth 4 carries the sizes of its ancestors at depths 1 to 3.
  EXPECT_EQ(rows[4].depth, 4u);
  EXPECT_EQ(rows[4].parent, 3u);
  // Entry k holds the ancestor at depth k + 1, so the root is not among them. All three are 5
  // because z is the only node below a with a size of its own.
  EXPECT_EQ(rows[4].ancestor_sizes, (std::array<Bytes, 3>{Bytes{5}, Bytes{5}, Bytes{5}}));
  EXPECT_EQ(rows[1].node.children_count, 1u);
  EXPECT_EQ(rows[4].node.children_count, 0u);
}

TEST(RenderInitial, AncestorSizesFollowTheRowsDepth) {
  // Each node adds 1 to the sum below it, so c, b, a and r have sizes 1, 2, 3 and 4, and a wrong
  // ancestor would show as a wrong number.
  const auto tree = node("r", 1, {node("a", 1, {node("b", 1, {leaf("c", 1)})})});
  const auto rows = render_initial(chart(tree, total(80))).rows;
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2].ancestor_sizes[0], Bytes{3});  // b's ancestor at depth 1 is a
  EXPECT_EQ(rows[3].ancestor_sizes[0], Bytes{3});
  EXPECT_EQ(rows[3].ancestor_sizes[1], Bytes{2});  // c's ancestor at depth 2 is b
}

TEST(RenderInitial, SizeTextsAndColumnWidth) {
  const auto tree = node("r", 0, {leaf("a", 512), leaf("b", 2000000)});
  const auto table = render_initial(chart(tree, total(80)));
  EXPECT_EQ(table.rows[1].size_text, "512   ");
  EXPECT_EQ(table.rows[2].size_text, "2.0M");
  // The widest text sets the column, padding included: "512   " takes 6 columns although "2.0M"
  // stands for the larger size.
  EXPECT_EQ(table.size_column_width, 6u);
}

TEST(RenderInitial, BlocksAreAlwaysPlainDigits) {
  using BlockTree = DataTree<std::string, Blocks>;
  const auto tree = BlockTree::file("f", Blocks{1234567});
  const Visualizer<std::string, Blocks> visualizer{total(80), tree, Direction::TopDown,
                                                   BarAlignment::Left, PlainFormat{}};
  const auto table = render_initial(visualizer);
  EXPECT_EQ(table.rows[0].size_text, "1234567");
  EXPECT_EQ(table.size_column_width, 7u);
}

// A total of zero leaves no share to compute, so even the root shows 0% here and not its usual
// 100%.
TEST(RenderInitial, RootOfSizeZeroGivesZeroPercentEverywhere) {
  const auto tree = node("r", 0, {leaf("a", 0), leaf("b", 0)});
  for (const auto& row : render_initial(chart(tree, total(80))).rows) {
    EXPECT_EQ(row.percentage_text, "0%");
  }
}

}  // namespace
}  // namespace vorn::test
