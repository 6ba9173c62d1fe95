/*
 * Checks two ways of pruning a tree in place, to a number of rows and by a minimum size. A test
 * builds a tree, prunes it and compares the preorder text from shape() with the expected one. That
 * text holds names alone, so sizes are checked separately.
 */
#include "data_tree/keep_largest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tree_chain.hpp"

namespace vorn {
namespace {

using Tree = DataTree<std::string, Bytes>;

Tree leaf(std::string name, std::uint64_t size) {
  return Tree::file(std::move(name), Bytes{size});
}

// The names in preorder.
std::string shape(const Tree& tree) {
  std::string out = tree.name();
  if (tree.children().empty()) return out;
  out += "(";
  for (std::size_t i = 0; i < tree.children().size(); ++i) {
    if (i > 0) out += " ";
    out += shape(tree.children()[i]);
  }
  return out + ")";
}

// r 16: a 10 (a1 5, a2 5), b 5, c 1. The three nodes of 5 tie; the first in preorder wins.
Tree sample() {
  return Tree::dir(
      "r", Bytes{0},
      std::vector<Tree>{Tree::dir("a", Bytes{0}, std::vector<Tree>{leaf("a1", 5), leaf("a2", 5)}),
                        leaf("b", 5), leaf("c", 1)});
}

TEST(KeepLargest, KeepsTheLargestWithTheirAncestorsTiesInPreorder) {
  // The root counts as a row. With 3 rows, a1 takes the last one after r (16) and a (10); 100
  // exceeds the six nodes, so nothing is removed.
  const std::pair<std::uint64_t, std::string> cases[] = {
      {1, "r"},
      {2, "r(a)"},
      {3, "r(a(a1))"},
      {4, "r(a(a1 a2))"},
      {5, "r(a(a1 a2) b)"},
      {6, "r(a(a1 a2) b c)"},
      {100, "r(a(a1 a2) b c)"},
  };
  for (const auto& [rows, expected] : cases) {
    Tree tree = sample();
    keep_largest(tree, rows);
    EXPECT_EQ(shape(tree), expected) << rows << " rows";
    // Sizes are the node's own, whatever is left out below it.
    EXPECT_EQ(tree.size(), Bytes{16});
  }
}

TEST(KeepLargest, SmallerThanASizeGoesWithItsSubtreeButNotTheRoot) {
  Tree tree = sample();
  // a is 10 and stays, while a1, a2 and b at 5 and c at 1 go.
  par_cull_smaller_than(tree, 6);
  EXPECT_EQ(shape(tree), "r(a)");
  Tree small = leaf("only", 3);
  par_cull_smaller_than(small, 100);
  EXPECT_EQ(shape(small), "only");
}

TEST(KeepLargest, AChainOfAnyDepthNeedsNoStack) {
  Tree chain = test::chain_above(leaf("x", 1), 200000, std::string("d"), Bytes{1});
  keep_largest(chain, 3);
  // shape() recurses once per level, so it can run only now that the chain is cut to three.
  EXPECT_EQ(shape(chain), "d(d(d))");
}

}  // namespace
}  // namespace vorn
