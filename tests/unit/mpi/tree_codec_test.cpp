// Subtrees on the wire: what is read back is the tree that was written, however deep, and
// bytes that do not hold a tree are refused without allocating for what they claim.
#include "mpi/tree_codec.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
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

// The names of an export scan carry every fact the export writes, each to its full range; a
// kind, a reason or a link count no entry can have is refused.
TEST(TreeCodec, ExportNamesKeepEveryFact) {
  using ExportTree = DataTree<ncdu::ExportName, Bytes>;
  const ncdu::EntryFacts full{.asize = ~std::uint64_t{0},
                              .blocks = 1ull << 40,
                              .dev = 65024,
                              .ino = ~std::uint64_t{0} - 1,
                              .nlink = UINT32_MAX,
                              .kind = ncdu::Kind::Regular,
                              .read_error = true,
                              .excluded = ncdu::Exclusion::OtherFileSystem};
  std::vector<ExportTree> children;
  children.push_back(ExportTree::file({.name = OsStringDisplay("f"), .facts = full}, Bytes{5}));
  children.push_back(
      ExportTree::file({.name = OsStringDisplay("x"),
                        .facts = {.kind = ncdu::Kind::Other, .excluded = ncdu::Exclusion::Pattern}},
                       Bytes{0}));
  const ExportTree tree = ExportTree::dir(
      {.name = OsStringDisplay("d"), .facts = {.nlink = 2, .kind = ncdu::Kind::Directory}},
      Bytes{4}, std::move(children));
  WireWriter out;
  write_tree(out, tree);
  const std::string bytes = std::move(out).take();
  WireReader in(bytes);
  ExportTree back;
  ASSERT_TRUE(read_tree(in, back));
  EXPECT_TRUE(in.at_end());
  EXPECT_EQ(back.name(), tree.name());
  ASSERT_EQ(back.children().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back.children()[i].name(), tree.children()[i].name()) << i;
    EXPECT_EQ(back.children()[i].size(), tree.children()[i].size());
  }

  // name, asize, blocks, dev, ino, nlink, kind, read_error, excluded
  for (const auto& [nlink, kind, excluded] :
       {std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>{1ull << 32, 0, 0},
        {1, 4, 0},
        {1, 0, 3}}) {
    WireWriter bad;
    bad.bytes("n");
    for (const std::uint64_t v : {0, 0, 0, 0}) bad.u64(v);
    bad.u64(nlink);
    bad.u64(kind);
    bad.flag(false);
    bad.u64(excluded);
    bad.u64(0);  // size
    bad.u64(0);  // children
    const std::string b = std::move(bad).take();
    WireReader r(b);
    ExportTree t;
    EXPECT_FALSE(read_tree(r, t)) << nlink << " " << kind << " " << excluded;
  }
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
