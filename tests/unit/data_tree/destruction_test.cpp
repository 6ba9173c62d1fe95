// A tree deeper than any thread stack can be destroyed anywhere, also on a small stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_tree.hpp"
#include "support/thread_stack.hpp"
#include "support/tree_chain.hpp"
#include "util/size.hpp"

namespace vorn {
namespace {

using Tree = DataTree<std::string, Bytes>;

TEST(DataTreeDepth, MillionLevelChainIsDestroyedOnASmallStack) {
  test::run_on_thread(
      [] {
        const Tree t = test::chain_above(Tree::file("leaf", Bytes{1}), 1000000, "d", Bytes{1});
        // t goes here, on the small stack.
      },
      std::size_t{1} << 20);
}

TEST(DataTreeDepth, CopiesAndMovesKeepTheWholeTree) {
  std::vector<Tree> kids;
  kids.push_back(Tree::file("a", Bytes{2}));
  kids.push_back(Tree::dir("b", Bytes{1}, {}));
  const Tree original = Tree::dir("r", Bytes{1}, std::move(kids));
  Tree copy = original;
  Tree moved = std::move(copy);
  ASSERT_EQ(moved.children().size(), 2u);
  EXPECT_EQ(moved.children()[0].name(), "a");
  EXPECT_EQ(moved.size(), Bytes{4});
  EXPECT_EQ(original.children().size(), 2u);
}

}  // namespace
}  // namespace vorn
