/*
 * Checks the arithmetic and texts of the size types, and how a DataTree directory sums its sizes.
 */
#include "util/size.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "data_tree.hpp"

namespace vorn {

// Overflow is defined behaviour here: the maximum plus 2 passes zero and gives 1, and 1 - 2 gives
// the maximum.
TEST(Size, AdditionAndSubtractionWrapModulo2To64) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ((Bytes{kMax} + Bytes{2}).get(), 1u);
  EXPECT_EQ((Blocks{1} - Blocks{2}).get(), kMax);
}

TEST(Size, DebugAndPlainTexts) {
  EXPECT_EQ(debug_text(Bytes{4096}), "Bytes(4096)");
  EXPECT_EQ(debug_text(Blocks{8}), "Blocks(8)");
  EXPECT_EQ(debug_text(Items{3}), "Items(3)");
  EXPECT_EQ(plain_text(Bytes{0}), "0");
}

TEST(DataTree, DirSizeIsOwnPlusChildren) {
  using Tree = DataTree<std::string, Bytes>;
  auto empty = Tree::dir("e", Bytes{7}, {});
  EXPECT_EQ(empty.size(), Bytes{7});
  std::vector<Tree> kids;
  kids.push_back(Tree::file("a", Bytes{10}));
  kids.push_back(Tree::file("b", Bytes{20}));
  // The own size is passed without the children: 4 + 10 + 20 = 34.
  auto d = Tree::dir("d", Bytes{4}, std::move(kids));
  EXPECT_EQ(d.size(), Bytes{34});
  ASSERT_EQ(d.children().size(), 2u);
  EXPECT_EQ(d.children()[1].name(), "b");
}

}  // namespace vorn
