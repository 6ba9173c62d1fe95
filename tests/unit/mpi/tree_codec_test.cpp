// Subtrees on the wire: what is read back is the tree that was written, however deep, and
// bytes that do not hold a tree are refused without allocating for what they claim.
#include "mpi/tree_codec.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/thread_stack.hpp"

namespace vorn::mpi {
namespace {

using Tree = DataTree<OsStringDisplay, Bytes>;

Tree sample() {
  std::vector<Tree> inner;
  inner.push_back(Tree::file(OsStringDisplay(std::string("a\0b", 3)), Bytes{7}));
  inner.push_back(Tree::file(OsStringDisplay(std::string("\xff\xfe not UTF-8")), Bytes{0}));
  std::vector<Tree> top;
  top.push_back(Tree::from_parts(OsStringDisplay("a name longer than fifteen bytes"),
                                 Bytes{~std::uint64_t{0}}, std::move(inner)));
  top.push_back(Tree::file(OsStringDisplay(""), Bytes{1}));
  // Sizes are taken as written: this one is not the sum of its children.
  return Tree::from_parts(OsStringDisplay("root"), Bytes{3}, std::move(top));
}

std::string encode(const Tree& tree) {
  WireWriter out;
  write_tree(out, tree);
  return std::move(out).take();
}

void expect_same(const Tree& a, const Tree& b) {
  ASSERT_EQ(a.name(), b.name());
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.children().size(), b.children().size());
  for (std::size_t i = 0; i < a.children().size(); ++i) {
    expect_same(a.children()[i], b.children()[i]);
  }
}

TEST(TreeCodec, ReadsBackNamesAsBytesSizesAsWrittenAndOrder) {
  const Tree tree = sample();
  const std::string bytes = encode(tree);
  WireReader in(bytes);
  Tree back;
  ASSERT_TRUE(read_tree(in, back));
  EXPECT_TRUE(in.at_end());
  expect_same(back, tree);
}

TEST(TreeCodec, EveryShortenedEncodingIsRefused) {
  const std::string bytes = encode(sample());
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    WireReader in(std::string_view(bytes).substr(0, n));
    Tree back;
    EXPECT_FALSE(read_tree(in, back)) << n;
  }
}

TEST(TreeCodec, ACountBeyondTheBytesLeftIsRefused) {
  WireWriter out;
  out.bytes("root");
  out.u64(1);
  out.u64(std::uint64_t{1} << 60);  // children claimed
  const std::string bytes = std::move(out).take();
  WireReader in(bytes);
  Tree back;
  EXPECT_FALSE(read_tree(in, back));
}

TEST(TreeCodec, AChainOfAHundredThousandLevelsNeedsNoDeepStack) {
  // Written, read and freed on a stack of 1 MiB: one frame per level would not fit.
  test::run_on_thread(
      [] {
        Tree chain = Tree::file(OsStringDisplay("leaf"), Bytes{1});
        for (int i = 0; i < 100000; ++i) {
          std::vector<Tree> one;
          one.push_back(std::move(chain));
          chain = Tree::dir(OsStringDisplay("d"), Bytes{1}, std::move(one));
        }
        const std::string bytes = encode(chain);
        WireReader in(bytes);
        Tree back;
        ASSERT_TRUE(read_tree(in, back));
        EXPECT_EQ(back.size(), Bytes{100001});
        const Tree* node = &back;
        int depth = 0;
        while (!node->children().empty()) {
          node = &node->children().front();
          ++depth;
        }
        EXPECT_EQ(depth, 100000);
        EXPECT_EQ(node->name(), OsStringDisplay("leaf"));
      },
      std::size_t{1} << 20);
}

}  // namespace
}  // namespace vorn::mpi
