/*
 * Checks the conversions between a tree and its plain reflection, and the conversion of names to
 * UTF-8. A reflection can state any sizes, so turning it into a tree may fail, and the tests pin
 * down which offender is reported and with what path. Name conversion fails with the offending
 * name itself. The conversions consume their input, so trees are moved in and results are read
 * from the returned value or error. Long chains go through the same steps on threads of their own,
 * to show that depth costs no stack.
 */
#include "data_tree/reflection.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/thread_stack.hpp"
#include "support/tree_chain.hpp"

namespace vorn {
namespace {

using Ref = Reflection<std::string, Bytes>;

// The size is stored as stated, without adding the children, so a test can build a node smaller
// than its child.
Ref node(std::string name, std::uint64_t size, std::vector<Ref> children = {}) {
  return Ref{std::move(name), Bytes{size}, std::move(children)};
}

// Consumes the tree and returns the error's text. If the conversion succeeds, the expectation
// fails and an empty string comes back, so error() is not read from a result that has none.
std::string error_text(Ref tree) {
  auto result = par_try_into_tree(std::move(tree));
  EXPECT_FALSE(result.has_value());
  return result ? std::string() : reflection::to_string(result.error());
}

TEST(ReflectionIntoTree, LeafAndChildrenSummingPastTheParentConvert) {
  auto leaf = par_try_into_tree(node("leaf", 7));
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->size(), Bytes{7});

  // The children add up to 19 under a parent of 10. Each child is compared with the parent on its
  // own, and an equal size passes, as with a in r and c in b.
  auto root = par_try_into_tree(node("r", 10, {node("a", 10), node("b", 9, {node("c", 9)})}));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->size(), Bytes{10});  // stated size kept, not the children's sum
  ASSERT_EQ(root->children().size(), 2u);
  EXPECT_EQ(root->children()[1].name(), "b");
  EXPECT_EQ(root->children()[1].children()[0].name(), "c");
}

TEST(ReflectionIntoTree, ChildOneUnitLargerThanParentIsRejectedWithOneNamePath) {
  // "ok" equals its parent and passes. "big" and "x" are both too large, and the first among the
  // siblings is the one reported.
  EXPECT_EQ(
      error_text(node("root", 4096, {node("ok", 4096), node("big", 4097), node("x", 5000)})),
      R"(ExcessiveChildren: "root" (Bytes(4096)) is less than a child named "big" (Bytes(4097)))");
}

TEST(ReflectionIntoTree, DeepOffenderPathIsJoinedLikeAPath) {
  // The sizes 100, 50 and 20 fall properly until 21 lies below 20. The path ends at the parent b;
  // the offending child is named apart, with its newline escaped.
  auto tree = node("/r", 100, {node("a", 50, {node("b", 20, {node("c\n", 21)})})});
  EXPECT_EQ(
      error_text(std::move(tree)),
      R"(ExcessiveChildren: "/r/a/b" (Bytes(20)) is less than a child named "c\n" (Bytes(21)))");
  // An absolute component replaces the path so far; a trailing slash is not doubled.
  auto abs = node("x/", 9, {node("y", 9, {node("/z", 1, {node("w", 2)})})});
  EXPECT_EQ(error_text(std::move(abs)),
            R"(ExcessiveChildren: "/z" (Bytes(1)) is less than a child named "w" (Bytes(2)))");
  auto slash = node("x/", 9, {node("y", 1, {node("w", 2)})});
  EXPECT_EQ(error_text(std::move(slash)),
            R"(ExcessiveChildren: "x/y" (Bytes(1)) is less than a child named "w" (Bytes(2)))");
}

TEST(ReflectionIntoTree, DirectOffenderBeatsDeeperOneAndCarriesItsSubtree) {
  // Both a and r have a child that is too large. a comes first among the siblings, yet r's own
  // children are compared before any subtree is entered, so b (11 over 10) is reported.
  auto tree = node("r", 10, {node("a", 5, {node("deep", 6)}), node("b", 11, {node("k", 1)})});
  auto result = par_try_into_tree(std::move(tree));
  ASSERT_FALSE(result);
  const auto& e = std::get<0>(result.error().value);
  EXPECT_EQ(e.path, std::deque<std::string>{"r"});
  // The error holds the rejected child whole, with k still below it.
  EXPECT_EQ(e.child, node("b", 11, {node("k", 1)}));
}

TEST(ReflectionIntoTree, ManySiblingsOneFailureIsFound) {
  std::vector<Ref> kids;
  for (int i = 0; i < 2000; ++i) {
    std::vector<Ref> inner;
    for (int j = 0; j < 5; ++j) inner.push_back(node("f", 1));
    // Only d1234 is smaller than its files, 0 against 1, so the expected error is the same
    // whatever order the siblings are handled in.
    kids.push_back(node("d" + std::to_string(i), i == 1234 ? 0 : 5, std::move(inner)));
  }
  EXPECT_EQ(error_text(node("r", 100, std::move(kids))),
            R"(ExcessiveChildren: "r/d1234" (Bytes(0)) is less than a child named "f" (Bytes(1)))");
}

TEST(ReflectionFromTree, MovesNamesSizesAndOrderAndRoundTrips) {
  using Tree = DataTree<std::string, Blocks>;
  std::vector<Tree> kids;
  kids.push_back(Tree::file("a", Blocks{1}));
  // Tree::dir takes a directory's own size and adds the children: b is 2 + 3 = 5, and r is 4 + 1 +
  // 5 = 10. The reflection carries these totals, which is why it converts back.
  kids.push_back(Tree::dir("b", Blocks{2}, {Tree::file("c", Blocks{3})}));
  auto refl = into_reflection(Tree::dir("r", Blocks{4}, std::move(kids)));
  using R = Reflection<std::string, Blocks>;
  EXPECT_EQ(
      refl,
      (R{"r", Blocks{10}, {R{"a", Blocks{1}, {}}, R{"b", Blocks{5}, {R{"c", Blocks{3}, {}}}}}}));
  auto back = par_try_into_tree(std::move(refl));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->children()[1].children()[0].name(), "c");
}

TEST(ReflectionConvertNames, ValidNamesPassByteForByte) {
  using R = Reflection<OsStringDisplay, Bytes>;
  // An empty name, multi-byte characters, a quote and a newline are all valid UTF-8 and must come
  // through unescaped.
  R tree{OsStringDisplay(""),
         Bytes{3},
         {R{OsStringDisplay("h\xC3\xA9llo \xE2\x9C\x93"), Bytes{1}, {}},
          R{OsStringDisplay("q\"\n"), Bytes{2}, {}}}};
  auto out = par_convert_names_to_utf8(std::move(tree));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->name, "");
  EXPECT_EQ(out->children[0].name, "h\xC3\xA9llo \xE2\x9C\x93");
  EXPECT_EQ(out->children[1].name, "q\"\n");
  EXPECT_EQ(out->children[1].size, Bytes{2});
}

TEST(ReflectionConvertNames, InvalidLeafIsReturnedExactly) {
  using R = Reflection<OsStringDisplay, Bytes>;
  std::vector<R> kids;
  for (int i = 0; i < 500; ++i)
    kids.push_back(R{OsStringDisplay("ok" + std::to_string(i)), Bytes{1}, {}});
  // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part of
  // the \xFF escape.
  kids[321].children.push_back(R{OsStringDisplay("a\xFF"
                                                 "b"),
                                 Bytes{1},
                                 {}});
  // One bad name sits two levels down among 500 good siblings, and the error must be that name
  // with its raw bytes.
  auto out = par_convert_names_to_utf8(R{OsStringDisplay("root"), Bytes{1}, std::move(kids)});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), OsStringDisplay("a\xFF"
                                         "b"));
}

TEST(ReflectionConvertNames, NamesAreConvertedBottomUp) {
  // The root's name is invalid too, but its subtree is converted first and fails first.
  using R = Reflection<OsStringDisplay, Bytes>;
  R tree{OsStringDisplay("\xFE"), Bytes{1}, {R{OsStringDisplay("\xFF"), Bytes{1}, {}}}};
  auto out = par_convert_names_to_utf8(std::move(tree));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), OsStringDisplay("\xFF"));
}

TEST(Reflection, HundredThousandLevelChainSurvivesEveryStep) {
  test::run_on_thread([] {
    using Tree = DataTree<OsStringDisplay, Bytes>;
    // The directories add 0 of their own, so every level totals 1. A child equal to its parent is
    // accepted, which lets the chain convert back.
    Tree tree = test::chain_above(Tree::file(OsStringDisplay("leaf"), Bytes{1}), 100000,
                                  OsStringDisplay("d"), Bytes{0});
    auto named = par_convert_names_to_utf8(into_reflection(std::move(tree)));
    ASSERT_TRUE(named);
    auto back = par_try_into_tree(std::move(*named));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), Bytes{1});
  });
}

// `levels` nodes of size 1 below a root of size 1, each the only child of the one above; the
// names are `name` but at the bottom.
template <class Name>
Reflection<Name, Bytes> chain_of(std::size_t levels, Name name, Name bottom,
                                 std::uint64_t bottom_size) {
  Reflection<Name, Bytes> root{.name = name, .size = Bytes{1}, .children = {}};
  // Follows the newest node down. The pointer stays valid because each vector receives just one
  // element and does not grow after its address is taken.
  auto* at = &root;
  for (std::size_t i = 0; i < levels; ++i) {
    at->children.push_back(Reflection<Name, Bytes>{.name = name, .size = Bytes{1}, .children = {}});
    at = &at->children.back();
  }
  // Done after the loop, so with zero levels the root itself is the bottom node.
  at->name = std::move(bottom);
  at->size = Bytes{bottom_size};
  return root;
}

// On a thread of 1 MiB, far less than a recursion per level would need: chains are followed
// in loops and dropped without recursion, whether they convert, fail or are thrown away.
constexpr std::size_t kLevels = 200000;

TEST(Reflection, ChainsCostNoStackPerLevel) {
  test::run_on_thread(
      [] {
        auto tree = par_try_into_tree(chain_of<std::string>(kLevels, "n", "leaf", 1));
        ASSERT_TRUE(tree);
        const DataTree<std::string, Bytes>* at = &*tree;
        std::size_t depth = 0;
        // Walks down in a loop and counts the steps from the root to the leaf.
        for (; !at->children().empty(); ++depth) at = &at->children().front();
        EXPECT_EQ(depth, kLevels);
        EXPECT_EQ(at->name(), "leaf");

        // A bottom node larger than its parent: every node above it leads the path.
        auto bad = par_try_into_tree(chain_of<std::string>(kLevels, "n", "big", 2));
        ASSERT_FALSE(bad);
        const auto& e =
            std::get<reflection::ConversionError<std::string, Bytes>::ExcessiveChildren>(
                bad.error().value);
        // There are kLevels + 1 nodes; the bottom one is the rejected child and the others form
        // the path.
        EXPECT_EQ(e.path.size(), kLevels);
        EXPECT_EQ(e.child.name, "big");

        // Renamed bottom-up: the deepest name that is not UTF-8 is the one reported.
        auto named = par_convert_names_to_utf8(
            chain_of(kLevels, OsStringDisplay("\xFE"), OsStringDisplay("\xFF"), 1));
        ASSERT_FALSE(named);
        EXPECT_EQ(named.error(), OsStringDisplay("\xFF"));
        auto good = par_convert_names_to_utf8(
            chain_of(kLevels, OsStringDisplay("n"), OsStringDisplay("leaf"), 1));
        ASSERT_TRUE(good);

        // A deep reflection that nobody consumes.
        auto dropped = chain_of<std::string>(kLevels, "n", "leaf", 1);
        // The assignment destroys the old chain here, while still on the small stack.
        dropped = Ref{};
      },
      std::size_t{1} << 20);
}

}  // namespace
}  // namespace vorn
