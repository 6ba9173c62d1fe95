/*
 * Checks the removal of nodes by a predicate that knows the depth, and by a share of the root's
 * size. Most tests prune the same small tree and look at the names left on a level. Totals must
 * stay as they were before pruning, so a parent can be larger than the children it still shows.
 */
#include "data_tree/retain.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "support/thread_stack.hpp"
#include "support/tree_chain.hpp"

namespace vorn {
namespace {

using Tree = DataTree<std::string, Bytes>;

std::vector<std::string> names(const Tree& t) {
  std::vector<std::string> out;
  for (const auto& c : t.children()) out.push_back(c.name());
  return out;
}

// root 1000 = a 500 (a1 499, a2 1) + b 499 + c 1
Tree sample() {
  return Tree::dir(
      "root", Bytes{0},
      {Tree::dir("a", Bytes{0}, {Tree::file("a1", Bytes{499}), Tree::file("a2", Bytes{1})}),
       Tree::file("b", Bytes{499}), Tree::file("c", Bytes{1})});
}

TEST(Retain, DepthPredicateSeesTheParentsDepth) {
  // The predicate gets the parent's depth, so the node's own is one more. With a limit of 2, a, b
  // and c at depth 1 stay and a1 and a2 at depth 2 go.
  auto keep_below = [](std::uint64_t max_depth) {
    return [max_depth](const Tree&, std::uint64_t parent_depth) {
      return parent_depth + 1 < max_depth;
    };
  };
  auto t1 = into_par_retained(sample(), keep_below(1));
  EXPECT_TRUE(t1.children().empty());
  EXPECT_EQ(t1.size(), Bytes{1000});
  auto t2 = into_par_retained(sample(), keep_below(2));
  EXPECT_EQ(names(t2), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(t2.children()[0].children().empty());
  EXPECT_EQ(t2.children()[0].size(), Bytes{500});
  auto t3 = into_par_retained(sample(), keep_below(3));
  EXPECT_EQ(names(t3.children()[0]), (std::vector<std::string>{"a1", "a2"}));
}

TEST(Retain, CullKeepsNodesAtTheThresholdAndOrderOfSurvivors) {
  auto t = sample();
  // Half of 1000 is 500: a matches it exactly and stays, while b at 499 goes.
  par_cull_insignificant_data(t, 0.5f);
  EXPECT_EQ(t.size(), Bytes{1000});
  EXPECT_EQ(names(t), std::vector<std::string>{"a"});
  EXPECT_TRUE(t.children()[0].children().empty());  // a1 (499) is below 500 at depth 2 too
  EXPECT_EQ(t.children()[0].size(), Bytes{500});

  auto u = sample();
  par_cull_insignificant_data(u, 0.001f);  // threshold 1: nothing below it
  EXPECT_EQ(names(u), (std::vector<std::string>{"a", "b", "c"}));
  auto v = sample();
  // The threshold is about 1.1, so the nodes of size 1, c and a2, fall below it.
  par_cull_insignificant_data(v, 0.0011f);
  EXPECT_EQ(names(v), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(names(v.children()[0]), std::vector<std::string>{"a1"});
}

TEST(Retain, ZeroSizedRootLosesNothing) {
  auto t = Tree::dir("r", Bytes{0}, {Tree::file("x", Bytes{0}), Tree::file("y", Bytes{0})});
  // Any share of a zero total is 0, and a size of 0 is not below that.
  par_cull_insignificant_data(t, 0.9f);
  EXPECT_EQ(t.children().size(), 2u);
}

TEST(Retain, RejectedSubtreeIsNeverVisited) {
  auto t = sample();
  // Atomic because the predicate may run on several threads at once.
  std::atomic<int> calls{0};
  par_retain_with_depth(t, 0, [&](const Tree& c, std::uint64_t) {
    ++calls;
    return c.name() != "a";
  });
  EXPECT_EQ(names(t), (std::vector<std::string>{"b", "c"}));
  // One call each for a, b and c; visiting a1 and a2 under the rejected a would make five.
  EXPECT_EQ(calls, 3);
}

TEST(Retain, LongChainIsCutAtTheDepthLimit) {
  test::run_on_thread([] {
    Tree t = test::chain_above(Tree::file("leaf", Bytes{1}), 100000, "d", Bytes{1});
    // The deepest node kept has depth 99989, since 99989 < 99990.
    par_retain_with_depth(t, 0, [](const Tree&, std::uint64_t d) { return d + 1 < 99990; });
    std::size_t depth = 0;
    for (const Tree* n = &t; !n->children().empty(); n = &n->children()[0]) ++depth;
    EXPECT_EQ(depth, 99989u);
    EXPECT_EQ(t.size(), Bytes{100001});
  });
}

}  // namespace
}  // namespace vorn
