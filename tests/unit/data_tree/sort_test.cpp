/*
 * Checks that sorting puts the larger child first on each level and leaves the tree otherwise
 * whole. The small trees are compared with exact size lists. The large one is checked pair by
 * pair, because the order of equal sizes is left open.
 */
#include "data_tree/sort.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

using Tree = DataTree<std::string, Bytes>;

std::vector<std::uint64_t> sizes(const Tree& t) {
  std::vector<std::uint64_t> out;
  for (const auto& c : t.children()) out.push_back(c.size().get());
  return out;
}

TEST(Sort, LargestFirstOnEveryLevel) {
  auto t = Tree::dir(
      "r", Bytes{0},
      {Tree::file("a", Bytes{5}),
       Tree::dir("b", Bytes{0},
                 {Tree::file("x", Bytes{1}), Tree::file("y", Bytes{3}), Tree::file("z", Bytes{2})}),
       Tree::file("c", Bytes{20}), Tree::file("d", Bytes{10})});
  par_sort_by(t, LargerSizeFirst{});
  // b counts with its total of 1 + 3 + 2 = 6, not its own 0, so it lands at index 2, between 10
  // and 5.
  EXPECT_EQ(sizes(t), (std::vector<std::uint64_t>{20, 10, 6, 5}));
  EXPECT_EQ(sizes(t.children()[2]), (std::vector<std::uint64_t>{3, 2, 1}));
  EXPECT_EQ(t.size(), Bytes{41});
}

TEST(Sort, ReachesBelowSingleChildChains) {
  auto inner = Tree::dir("i", Bytes{0}, {Tree::file("p", Bytes{1}), Tree::file("q", Bytes{9})});
  std::vector<Tree> one;
  one.push_back(std::move(inner));
  // r and m have one child each and nothing to reorder, but the sort still has to descend through
  // them to reach p and q.
  auto t = Tree::dir("r", Bytes{0}, {Tree::dir("m", Bytes{0}, std::move(one))});
  par_sort_by(t, LargerSizeFirst{});
  EXPECT_EQ(sizes(t.children()[0].children()[0]), (std::vector<std::uint64_t>{9, 1}));
}

TEST(Sort, ManyChildrenWithComparatorFromManyThreads) {
  std::vector<Tree> kids;
  for (std::uint64_t i = 0; i < 5000; ++i) {
    // 7919 shares no factor with 5000, so the own sizes are 0 to 4999 in scattered order. The two
    // files add up to 6 more, which can make totals equal.
    kids.push_back(Tree::dir(std::to_string(i), Bytes{(i * 7919) % 5000},
                             {Tree::file("a", Bytes{i % 3}), Tree::file("b", Bytes{i % 5})}));
  }
  auto t = Tree::dir("r", Bytes{0}, std::move(kids));
  par_sort_by(t, LargerSizeFirst{});
  ASSERT_EQ(t.children().size(), 5000u);
  for (std::size_t i = 1; i < t.children().size(); ++i) {
    ASSERT_GE(t.children()[i - 1].size(), t.children()[i].size());
    const auto& c = t.children()[i].children();
    ASSERT_GE(c[0].size(), c[1].size());
  }
}

}  // namespace
}  // namespace vorn
