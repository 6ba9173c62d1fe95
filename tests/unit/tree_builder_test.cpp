/*
 * Checks the tree that build_tree makes from an in-memory source: the nodes it keeps, their order
 * and their subtree sizes. FakeSource answers each path from a map and counts the calls, and Join
 * forms a child's path from its parent's, so the map keys must be spelled the way Join spells
 * them. The call count shows whether nodes below the depth limit were still measured.
 */
#include "tree_builder.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace vorn {
namespace {

// A source without a disk: each path maps to its own size and child names.
struct FakeSource {
  std::map<std::string, Info<std::string, Bytes>> nodes;
  // Atomic because build_tree may query from several threads at once, and mutable because the call
  // operator is const.
  mutable std::atomic<int> calls{0};

  // A path that is not in the map yields a default Info instead of failing, so tests may name
  // children without registering them.
  Info<std::string, Bytes> operator()(const std::string& path) const {
    ++calls;
    auto it = nodes.find(path);
    return it == nodes.end() ? Info<std::string, Bytes>{} : it->second;
  }
};

struct Join {
  std::string operator()(const std::string& parent, const std::string& name) const {
    return parent + "/" + name;
  }
};

DataTree<std::string, Bytes> build_fake(const FakeSource& src, std::uint64_t max_depth) {
  return build_tree(TreeBuilder<std::string, std::string, Bytes, const FakeSource&, Join>{
      "r", "r", src, Join{}, max_depth});
}

// Four nodes with subtree sizes x = 100, a = 10 + 100 = 110, b = 20 and r = 4 + 110 + 20 = 134.
void two_levels(FakeSource& src) {
  src.nodes["r"] = {Bytes{4}, {"a", "b"}};
  src.nodes["r/a"] = {Bytes{10}, {"x"}};
  src.nodes["r/a/x"] = {Bytes{100}, {}};
  src.nodes["r/b"] = {Bytes{20}, {}};
}

TEST(TreeBuilder, UnlimitedDepthKeepsEveryNodeWithSubtreeSizes) {
  FakeSource src;
  two_levels(src);
  const auto tree = build_fake(src, UINT64_MAX);
  EXPECT_EQ(tree.name(), "r");
  EXPECT_EQ(tree.size(), Bytes{134});
  ASSERT_EQ(tree.children().size(), 2u);
  EXPECT_EQ(tree.children()[0].name(), "a");
  EXPECT_EQ(tree.children()[0].size(), Bytes{110});
  ASSERT_EQ(tree.children()[0].children().size(), 1u);
  EXPECT_EQ(tree.children()[0].children()[0].size(), Bytes{100});
  EXPECT_EQ(tree.children()[1].size(), Bytes{20});
  EXPECT_EQ(src.calls, 4);
}

// Limits 0 and 1 both leave the root alone, and 2 adds its direct children. The total stays 134
// and the source is still asked four times, because hidden nodes count towards their ancestors.
TEST(TreeBuilder, DepthLimitShapesTheTreeButStillMeasuresEveryNode) {
  for (std::uint64_t depth : {0, 1}) {
    FakeSource src;
    two_levels(src);
    const auto tree = build_fake(src, depth);
    EXPECT_EQ(tree.size(), Bytes{134}) << depth;
    EXPECT_TRUE(tree.children().empty()) << depth;
    EXPECT_EQ(src.calls, 4) << depth;
  }
  FakeSource src;
  two_levels(src);
  const auto tree = build_fake(src, 2);
  EXPECT_EQ(tree.size(), Bytes{134});
  ASSERT_EQ(tree.children().size(), 2u);
  EXPECT_EQ(tree.children()[0].size(), Bytes{110});
  EXPECT_TRUE(tree.children()[0].children().empty());
  EXPECT_EQ(src.calls, 4);
}

TEST(TreeBuilder, NodeWithoutChildrenIsALeafOfItsOwnSize) {
  for (std::uint64_t depth : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{5}, UINT64_MAX}) {
    FakeSource src;
    src.nodes["r"] = {Bytes{7}, {}};
    const auto tree = build_fake(src, depth);
    EXPECT_EQ(tree.size(), Bytes{7});
    EXPECT_TRUE(tree.children().empty());
  }
}

// The grandchildren are not registered, so they add nothing and child i keeps size i.
TEST(TreeBuilder, ChildrenKeepListingOrderWithManyThreads) {
  FakeSource src;
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) {
    names.push_back("n" + std::to_string(i));
    std::vector<std::string> grandchildren;
    for (int j = 0; j < 5; ++j) grandchildren.push_back("g" + std::to_string(j));
    src.nodes["r/" + names.back()] = {Bytes{static_cast<std::uint64_t>(i)}, grandchildren};
  }
  src.nodes["r"] = {Bytes{1}, names};
  tbb::task_arena arena(16);
  const auto tree = arena.execute([&] { return build_fake(src, UINT64_MAX); });
  ASSERT_EQ(tree.children().size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(tree.children()[i].name(), names[i]);
    ASSERT_EQ(tree.children()[i].size(), Bytes{i});
    ASSERT_EQ(tree.children()[i].children().size(), 5u);
    EXPECT_EQ(tree.children()[i].children()[4].name(), "g4");
  }
  // One call for the root, then for each of the 2000 children one for itself and five for its
  // grandchildren: 12001.
  EXPECT_EQ(src.calls, 1 + 2000 * 6);
}

}  // namespace
}  // namespace vorn
