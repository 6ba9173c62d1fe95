// A tree deeper than any thread stack can be destroyed anywhere, also on a small stack.
#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <vector>

#include "data_tree.hpp"
#include "util/size.hpp"

namespace vorn {
namespace {

using Tree = DataTree<std::string, Bytes>;

void* build_and_destroy(void* levels) {
  Tree t = Tree::file("leaf", Bytes{1});
  for (std::size_t i = 0; i < *static_cast<std::size_t*>(levels); ++i) {
    std::vector<Tree> children;
    children.push_back(std::move(t));
    t = Tree::dir("d", Bytes{1}, std::move(children));
  }
  return nullptr;  // t goes here, on the small stack
}

TEST(DataTreeDepth, MillionLevelChainIsDestroyedOnASmallStack) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::size_t{1} << 20);
  std::size_t levels = 1000000;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, build_and_destroy, &levels), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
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
