// The text of a tree made in pieces by parallel tasks must be the text one thread makes in a
// walk, for every shape, piece size and order, and a sink that refuses stops it.
#include "data_tree/ordered_text.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data_tree.hpp"
#include "support/random.hpp"
#include "support/thread_stack.hpp"
#include "support/tree_chain.hpp"
#include "util/size.hpp"

namespace vorn {
namespace {

using test::Random;

using Tree = DataTree<std::string, Bytes>;

// "(name:depth" before a node's children and ")" after them; a child whose name starts with
// '-' has no text at all, nor has its subtree.
template <bool Reversed>
struct Parenthesised {
  using Node = Tree;
  // What a node hands down to its children, here only the depth that head() prints.
  struct Frame {
    std::size_t depth;
  };
  // Agrees with the order in which children() writes, since both come from the same parameter.
  static constexpr bool kChildrenReversed = Reversed;

  // Near the real length: a node "42" at depth 3 writes "(42:3)", which is 6 bytes.
  std::size_t bytes_per_node() const { return 8; }
  std::optional<Frame> root_frame(const Node& root) const {
    if (root.name().starts_with('-')) return std::nullopt;
    return Frame{0};
  }
  // `frame` and `node` belong to the parent, and `i` is the child's stored position, also when the
  // output is reversed.
  std::optional<Frame> child_frame(const Frame& frame, const Node& node, std::size_t i) const {
    if (node.children()[i].name().starts_with('-')) return std::nullopt;
    return Frame{frame.depth + 1};
  }
  void head(const Frame& frame, const Node& node, std::string& out) const {
    out += "(" + node.name() + ":" + std::to_string(frame.depth);
  }
  void tail(const Frame&, const Node&, std::string& out) const { out += ")"; }
  // Writes only the children in [first, last), but each of them with its whole subtree. For
  // reversed output, text joined from several ranges needs the later range first.
  void children(const Frame& frame, const Node& node, std::size_t first, std::size_t last,
                std::string& out) const {
    for (std::size_t k = first; k < last; ++k) {
      // For first 2 and last 5, k runs 2, 3, 4 and i runs 4, 3, 2 when reversed.
      const std::size_t i = Reversed ? last - 1 - (k - first) : k;
      const auto child = child_frame(frame, node, i);
      // Skipping before head() and the recursion leaves out the hidden child's whole subtree.
      if (!child) continue;
      const Node& c = node.children()[i];
      head(*child, c, out);
      children(*child, c, 0, c.children().size(), out);
      tail(*child, c, out);
    }
  }
};

// The same text in one recursive walk.
template <bool Reversed>
std::string walked(const Tree& root) {
  // Uses the same format methods as the parallel writer, so a difference can come only from the
  // cutting and joining.
  const Parenthesised<Reversed> format;
  std::string out;
  if (const auto frame = format.root_frame(root)) {
    format.head(*frame, root, out);
    format.children(*frame, root, 0, root.children().size(), out);
    format.tail(*frame, root, out);
  }
  return out;
}

// Appends the pieces in the order they arrive, so one out of place changes the result. The string
// has no lock, which relies on the sink being called by one thread at a time. An empty piece fails
// the test, and `pieces` counts the calls if given.
template <bool Reversed>
std::string pieced(const Tree& root, std::size_t piece_nodes, std::size_t* pieces = nullptr) {
  std::string out;
  EXPECT_TRUE(par_write_ordered(
      root, Parenthesised<Reversed>{},
      [&](std::string_view piece) {
        EXPECT_FALSE(piece.empty());
        out += piece;
        if (pieces) ++*pieces;
        return true;
      },
      piece_nodes));
  return out;
}

// Wide directories, single-child chains and hidden subtrees, mixed, of at most about
// `budget` nodes.
Tree random_tree(Random& random, std::size_t depth, std::size_t& budget) {
  std::string name = (random.next(12) == 0 ? "-" : "") + std::to_string(random.next(100));
  const auto shape = random.next(10);
  // Depth is capped, and a spent budget turns the remaining nodes into files, which ends the
  // recursion.
  if (depth >= 9 || shape < 3 || budget == 0) return Tree::file(name, Bytes{1});
  std::vector<Tree> children;
  // Shapes 3 and 4 give a single child, so that chains arise; 5 to 7 give a few children, and the
  // rest give wide directories.
  const std::uint64_t count = shape < 5 ? 1 : shape < 8 ? random.next(8) : random.next(60);
  for (std::uint64_t i = 0; i < count && budget > 0; ++i) {
    // The budget is shared by reference across the whole recursion and paid before the child is
    // built. The root is not charged, so a budget of 300 allows at most 301 nodes.
    --budget;
    children.push_back(random_tree(random, depth + 1, budget));
  }
  return Tree::dir(name, Bytes{1}, std::move(children));
}

// Takes the budget by value, because the recursive overload uses it up.
Tree random_tree(Random& random, std::size_t budget) {
  return random_tree(random, 0, budget);
}

TEST(OrderedText, PiecesJoinIntoTheWalkedTextForEveryShapeAndPieceSize) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    Random random(seed);
    const Tree tree = random_tree(random, 1 + random.next(3000));
    const std::string forward = walked<false>(tree);
    const std::string reversed = walked<true>(tree);
    // A size of 1 asks for the finest cutting, while 100000 is more than the nodes of any tree
    // here. The sizes between put the cuts at differing places.
    for (const std::size_t piece_nodes : {1, 2, 3, 7, 50, 100000}) {
      ASSERT_EQ(pieced<false>(tree, piece_nodes), forward)
          << "seed " << seed << ", " << piece_nodes;
      ASSERT_EQ(pieced<true>(tree, piece_nodes), reversed)
          << "seed " << seed << ", " << piece_nodes;
    }
  }
}

TEST(OrderedText, OneWorkerGivesTheSameTextAsMany) {
  Random random(99);
  std::vector<Tree> wide;
  for (int i = 0; i < 30; ++i) wide.push_back(random_tree(random, 300));
  const Tree tree = Tree::dir("r", Bytes{1}, std::move(wide));
  // An arena with a single slot leaves the work to the calling thread, so the text must come out
  // without help from another worker.
  tbb::task_arena one(1);
  for (const std::size_t piece_nodes : {1, 5, 40}) {
    std::string alone;
    one.execute([&] { alone = pieced<true>(tree, piece_nodes); });
    EXPECT_EQ(alone, pieced<true>(tree, piece_nodes));
    EXPECT_EQ(alone, walked<true>(tree));
  }
}

// A hidden root gives no text even when it has a visible child, and the sink must not get an empty
// piece for it.
TEST(OrderedText, HiddenRootAndSingleNode) {
  EXPECT_EQ(pieced<false>(Tree::file("-r", Bytes{1}), 1), "");
  EXPECT_EQ(pieced<false>(Tree::dir("-r", Bytes{1}, {Tree::file("a", Bytes{1})}), 1), "");
  EXPECT_EQ(pieced<true>(Tree::file("r", Bytes{1}), 1), "(r:0)");
}

// A chain far deeper than a piece is cut without recursion along it, on a small stack.
TEST(OrderedText, DeepChainIsCutOnASmallStack) {
  constexpr std::size_t kLevels = 100000;
  test::run_on_thread(
      [] {
        // The nodes share one name, so only the depth tells them apart in the text.
        const Tree tree = test::chain_above(Tree::file("d", Bytes{1}), kLevels, "d", Bytes{1});
        std::string expected;
        // The chain has kLevels nodes above the file, hence kLevels + 1 heads and as many closing
        // parentheses. The expected text is built in a loop because walked() would recurse once
        // per level.
        for (std::size_t depth = 0; depth <= kLevels; ++depth) {
          expected += "(d:" + std::to_string(depth);
        }
        expected.append(kLevels + 1, ')');
        std::size_t pieces = 0;
        EXPECT_EQ(pieced<false>(tree, 64, &pieces), expected);
        // 100000 / 64 is 1562, and 100001 nodes at up to 64 a piece need at least 1563 pieces.
        EXPECT_GT(pieces, kLevels / 64);
      },
      std::size_t{1} << 20);
}

TEST(OrderedText, ARefusingSinkIsNotCalledAgain) {
  std::vector<Tree> wide;
  for (int i = 0; i < 1000; ++i) wide.push_back(Tree::file(std::to_string(i), Bytes{1}));
  const Tree tree = Tree::dir("r", Bytes{1}, std::move(wide));
  std::size_t calls = 0;
  std::string got;
  EXPECT_FALSE(par_write_ordered(
      tree, Parenthesised<false>{},
      [&](std::string_view piece) {
        got += piece;
        // Accepts two pieces and refuses the third. With 1001 nodes and a piece size of 10 there
        // is much more to write, so a count of 3 shows that the writer stopped.
        return ++calls < 3;
      },
      10));
  EXPECT_EQ(calls, 3u);
  // The refused piece was appended before the refusal, so all three must form an unbroken start of
  // the full text.
  EXPECT_TRUE(walked<false>(tree).starts_with(got));
}

}  // namespace
}  // namespace vorn
