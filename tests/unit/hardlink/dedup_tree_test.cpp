/*
 * Builds trees and hardlink records by hand, runs the deduplication over them and checks the node
 * sizes left behind. A directory should lose an inode's size once for each distinct recorded path
 * inside it beyond the first, while leaves keep their size. Recorded paths spell out the node
 * names from the root down, because that is how an inode is placed in the tree. The small cases
 * compare whole flattened trees; the later tests repeat the check on many directories, a very deep
 * chain and seeded random records.
 */
#include "hardlink/dedup_tree.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hardlink/deduplicate.hpp"
#include "hardlink/path_components.hpp"
#include "support/tree_chain.hpp"

namespace vorn {

namespace {

using Tree = DataTree<OsStringDisplay, Bytes>;

Tree file(std::string name, std::uint64_t size) {
  return Tree::file(OsStringDisplay(std::move(name)), Bytes{size});
}
// The total becomes `own` plus the children's totals. With own 1 over a 20-byte d and a 5-byte o,
// the root starts at 26.
Tree dir(std::string name, std::vector<Tree> children, std::uint64_t own = 0) {
  return Tree::dir(OsStringDisplay(std::move(name)), Bytes{own}, std::move(children));
}

// Every node as "depth name size", in preorder: shows sizes, the node set and their order.
void flatten(const Tree& t, int depth, std::vector<std::string>& out) {
  out.push_back(std::to_string(depth) + " " + std::string(t.name().bytes()) + " " +
                std::to_string(t.size().get()));
  // Recurses once per level, so it suits shallow trees only; the deep chain test walks down with a
  // loop instead.
  for (const Tree& c : t.children()) flatten(c, depth + 1, out);
}
std::vector<std::string> flatten(const Tree& t) {
  std::vector<std::string> out;
  flatten(t, 0, out);
  return out;
}

struct Inode {
  std::uint64_t size;
  std::vector<std::string> paths;
};

// A handler whose record holds each inode under the given paths (links = number of paths).
Aware<Bytes> recorded(const std::vector<Inode>& inodes) {
  HardlinkList<Bytes> list;
  // A new number per inode, all on device 1, keeps entries apart even when their sizes are equal.
  std::uint64_t ino = 100;
  for (const Inode& inode : inodes) {
    for (const std::string& p : inode.paths) {
      // The link count passed is the same for every path of an inode, since a differing count
      // would be refused as a conflict. A path listed twice counts twice here.
      EXPECT_TRUE(list.add(ino, 1, Bytes{inode.size}, inode.paths.size(), p));
    }
    ++ino;
  }
  return Aware<Bytes>(std::move(list));
}

}  // namespace

TEST(DeduplicateHardlinks, EachNodeCountsAnInodeOnceForAllItsLinksInside) {
  struct Case {
    const char* what;
    // A function instead of a tree, so that the const table can hand out a fresh tree which
    // deduplicate may then change.
    Tree (*tree)();
    std::vector<Inode> inodes;
    std::vector<std::string> want;
  };
  // The first case in numbers: r starts at 30 and holds three links, so it loses 2 × 10; a holds
  // two and drops from 20 to 10; b holds one and keeps its 10.
  const Case cases[] = {
      {"three links over two directories",
       [] {
         return dir("r", {dir("a", {file("x", 10), file("y", 10)}), dir("b", {file("z", 10)})});
       },
       {{10, {"r/a/x", "r/a/y", "r/b/z"}}},
       {"0 r 10", "1 a 10", "2 x 10", "2 y 10", "1 b 10", "2 z 10"}},
      {"two links in one directory: it and its ancestors lose the size once",
       [] {
         return dir("/m/r", {dir("d", {file("x", 10), file("y", 10)}), file("o", 5)}, 1);
       },
       {{10, {"/m/r/d/x", "/m/r/d/y"}}},
       {"0 /m/r 16", "1 d 10", "2 x 10", "2 y 10", "1 o 5"}},
      {"two links in sibling directories: only the common parent and above lose it",
       [] {
         return dir("r", {dir("p", {dir("a", {file("x", 10)}), dir("b", {file("y", 10)})})});
       },
       {{10, {"r/p/a/x", "r/p/b/y"}}},
       {"0 r 10", "1 p 10", "2 a 10", "3 x 10", "2 b 10", "3 y 10"}},
      {"three links in one directory: it loses twice the size",
       [] {
         return dir("r", {dir("d", {file("x", 7), file("y", 7), file("z", 7)})});
       },
       {{7, {"r/d/x", "r/d/y", "r/d/z"}}},
       {"0 r 7", "1 d 7", "2 x 7", "2 y 7", "2 z 7"}},
      {"one recorded path (the other links lie outside) changes nothing",
       [] {
         return dir("r", {dir("d", {file("x", 10), file("y", 3)})});
       },
       {{10, {"r/d/x"}}},
       {"0 r 13", "1 d 13", "2 x 10", "2 y 3"}},
      {"no record changes nothing",
       [] { return dir("r", {file("x", 10)}); },
       {},
       {"0 r 10", "1 x 10"}},
      {"an empty root over several arguments: links split across two reduce only the root",
       [] {
         // With an empty root, recorded paths begin with the arguments' own names, spelled as
         // given. Neither argument holds two links, so both keep 10, while the root goes from 24
         // to 14.
         return dir("", {dir("/abs/one", {file("x", 10)}), dir("rel//two/", {file("y", 10)}),
                         dir("./three", {file("z", 4)})});
       },
       {{10, {"/abs/one/x", "rel//two/y"}}},
       {"0  14", "1 /abs/one 10", "2 x 10", "1 rel//two/ 10", "2 y 10", "1 ./three 4", "2 z 4"}},
      {"a directory whose children were cut away still loses what it held",
       [] {
         // Neither x nor sub exists as a node. Both paths still begin with r/d, so d drops from
         // its own 20 to 10, and r from 21 to 11.
         return dir("r", {dir("d", {}, 20), file("o", 1)});
       },
       {{10, {"r/d/x", "r/d/sub/y"}}},
       {"0 r 11", "1 d 10", "1 o 1"}},
      {"two inodes on overlapping paths are handled independently",
       [] {
         // Directory a starts at 26 and loses 10 for one inode and 3 for the other, which leaves
         // 13.
         return dir("r", {dir("a", {file("x", 10), file("y", 10), file("p", 3), file("q", 3)})});
       },
       {{10, {"r/a/x", "r/a/y"}}, {3, {"r/a/p", "r/a/q"}}},
       {"0 r 13", "1 a 13", "2 x 10", "2 y 10", "2 p 3", "2 q 3"}},
      {"prefixes match whole components: ab is not inside a",
       [] {
         // A plain byte prefix would find r/a in both paths and wrongly bring a down to 0.
         return dir("r", {dir("a", {file("x", 10)}), dir("ab", {file("y", 10)})});
       },
       {{10, {"r/a/x", "r/ab/y"}}},
       {"0 r 10", "1 a 10", "2 x 10", "1 ab 10", "2 y 10"}},
  };
  for (const Case& c : cases) {
    Tree tree = c.tree();
    const Aware<Bytes> aware = recorded(c.inodes);
    deduplicate(aware, tree);
    EXPECT_EQ(flatten(tree), c.want) << c.what;
  }
}

TEST(DeduplicateHardlinks, LeavesTheRecordIntact) {
  Tree tree = dir("r", {file("x", 10), file("y", 10)});
  const Aware<Bytes> aware = recorded({{10, {"r/x", "r/y"}}});
  deduplicate(aware, tree);
  deduplicate(aware, tree);  // the record still holds both paths: the root loses the size again
  // The root starts at 20 and each of the two runs takes 10 off.
  EXPECT_EQ(tree.size(), Bytes{0});
  EXPECT_EQ(aware.summarize().detected_links, 2u);
}

TEST(DeduplicateHardlinks, APathMetTwiceIsOneLink) {
  // The same file given twice as an argument: the record holds its path twice. That is one
  // link seen twice, so no node, and above all no leaf, loses its size.
  Tree tree = dir("", {file("d/f", 10), file("d/f", 10)});
  // The link count is 2 but there is only one distinct path, so k − 1 is 0 and the root keeps the
  // sum of both leaves.
  const Aware<Bytes> aware = recorded({{10, {"d/f", "d/f"}}});
  deduplicate(aware, tree);
  EXPECT_EQ(flatten(tree), (std::vector<std::string>{"0  20", "1 d/f 10", "1 d/f 10"}));
}

TEST(DeduplicateHardlinks, IgnorantLeavesTheTreeAlone) {
  Tree tree = dir("r", {file("x", 10), file("y", 10)});
  deduplicate(Ignorant{}, tree);
  EXPECT_EQ(tree.size(), Bytes{20});
}

TEST(DeduplicateHardlinks, BlocksAndWideTreesInParallel) {
  using BTree = DataTree<OsStringDisplay, Blocks>;
  std::vector<BTree> dirs;
  HardlinkInfo<Blocks> info;
  std::vector<std::string> storage;
  constexpr int kDirs = 500;
  // The info is given string views, so these strings must stay where they are while it is in use.
  // Without the reserve, a growing vector would move its strings, and views of short ones stored
  // inside the string object would dangle.
  storage.reserve(2 * kDirs);
  for (int i = 0; i < kDirs; ++i) {
    const std::string name = "d" + std::to_string(i);
    std::vector<BTree> files;
    files.push_back(BTree::file(OsStringDisplay("x"), Blocks{8}));
    files.push_back(BTree::file(OsStringDisplay("y"), Blocks{8}));
    files.push_back(BTree::file(OsStringDisplay("z"), Blocks{1}));
    // Each directory starts at 1 + 8 + 8 + 1 = 18 blocks and loses 8 for the pair x and y, which
    // leaves 10.
    dirs.push_back(BTree::dir(OsStringDisplay(name), Blocks{1}, std::move(files)));
    storage.push_back("/" + name + "/x");
    storage.push_back("/" + name + "/y");
    // The last two strings stored are this directory's x and y; z stays out of the record and so
    // is counted in full.
    info.add(Blocks{8}, std::vector<std::string_view>{storage[storage.size() - 2], storage.back()});
  }
  BTree root = BTree::dir(OsStringDisplay("/"), Blocks{0}, std::move(dirs));
  par_deduplicate_hardlinks(root, info);
  // The root adds no blocks of its own: 500 × 18 = 9000, less 500 × 8, is 5000.
  EXPECT_EQ(root.size(), Blocks{kDirs * 10});
  for (const BTree& d : root.children()) {
    EXPECT_EQ(d.size(), Blocks{10}) << d.name().bytes();
    EXPECT_EQ(d.children()[0].size(), Blocks{8});
  }
}

TEST(DeduplicateHardlinks, HundredThousandLevelsDeep) {
  constexpr int kDepth = 100'000;
  std::string base = "r";
  for (int i = 0; i < kDepth; ++i) base += "/d";
  std::vector<Tree> top;
  // The directory holding the files is the last of the kDepth levels, so only kDepth - 1 more go
  // above it. The nesting must match the number of "/d" parts in `base`, or the recorded paths
  // would not lead to the files.
  top.push_back(test::chain_above(dir("d", {file("x", 10), file("y", 10)}), kDepth - 1,
                                  OsStringDisplay("d"), Bytes{0}));
  Tree root = dir("r", std::move(top));

  const Aware<Bytes> aware = recorded({{10, {base + "/x", base + "/y"}}});
  deduplicate(aware, root);

  EXPECT_EQ(root.size(), Bytes{10});
  Tree* cur = &root;
  int levels = 0;
  // Stops at the bottom directory, the first with two children. A loop is used because recursion
  // this deep could exhaust the call stack.
  while (cur->children().size() == 1) {
    cur = &cur->children_mut().front();
    // Both links lie below every level, so each one drops from 20 to 10. The assertion ends the
    // test at the first wrong level instead of reporting up to 100,000 of them.
    ASSERT_EQ(cur->size(), Bytes{10}) << "level " << levels;
    ++levels;
  }
  EXPECT_EQ(levels, kDepth);
  EXPECT_EQ(cur->children()[0].size(), Bytes{10});
}

// Random trees under an empty root of several arguments, with records large enough to be
// taken in pieces at once: every node must lose exactly size × (k − 1) for each inode with
// k ≥ 2 distinct paths inside it, as a node-by-node count over the whole record finds.
TEST(DeduplicateHardlinks, LargeRandomRecordsMatchACountOverEveryNode) {
  // The fixed seed makes a failing round repeatable. The generator is shared by the rounds, so
  // each draws different records.
  std::mt19937 rng(7);
  for (int round = 0; round < 4; ++round) {
    // The arguments: plain names, one of several components and one written oddly.
    const std::vector<std::string> roots = {"/data/a", "b", "rel//c/", "./d"};
    std::vector<std::vector<std::string>> files(roots.size());  // recorded path of each file
    std::vector<Tree> tops;
    for (std::size_t r = 0; r < roots.size(); ++r) {
      std::vector<Tree> dirs;
      for (int d = 0; d < 12; ++d) {
        std::vector<Tree> leaves;
        for (int f = 0; f < 300; ++f) {
          const std::string name = "f" + std::to_string(f);
          // The leaf size has nothing to do with the inode sizes of 1 to 50 drawn below: what a
          // directory loses is taken from the record.
          leaves.push_back(file(name, 1000));
          // The argument's spelling is kept as it is, so "rel//c/" gives paths such as
          // "rel//c//s0/f0", and matching has to cope with the repeated slashes.
          files[r].push_back(roots[r] + "/s" + std::to_string(d) + "/" + name);
        }
        dirs.push_back(dir("s" + std::to_string(d), std::move(leaves)));
      }
      tops.push_back(dir(roots[r], std::move(dirs)));
    }
    Tree tree = dir("", std::move(tops));
    // Inodes of two to four links anywhere, a path now and then met twice.
    std::vector<Inode> inodes;
    std::vector<std::string> every;
    for (const auto& f : files) every.insert(every.end(), f.begin(), f.end());
    for (int n = 0; n < 3000; ++n) {
      Inode inode{.size = 1 + rng() % 50, .paths = {}};
      // Two to four draws from all files. The same file may come up twice by chance, besides the
      // repeat added on purpose for about one inode in ten.
      for (int k = 2 + static_cast<int>(rng() % 3); k > 0; --k) {
        inode.paths.push_back(every[rng() % every.size()]);
      }
      if (rng() % 10 == 0) inode.paths.push_back(inode.paths.front());
      inodes.push_back(std::move(inode));
    }
    // The count over every node, on the sizes as scanned.
    std::vector<std::string> want;
    // The lambda receives itself as `self`, since it cannot refer to its own name while being
    // defined.
    const auto expect = [&](const auto& self, const Tree& node, const std::string& path,
                            int depth) -> void {
      std::uint64_t size = node.size().get();
      // A file holds one path at most, met twice or not: only directories can lose.
      for (const Inode& inode : node.children().empty() ? std::vector<Inode>{} : inodes) {
        std::vector<std::string> inside;
        for (const std::string& p : inode.paths) {
          if (path_starts_with(p, path)) inside.push_back(p);
        }
        // unique removes only neighbouring repeats, so the paths are sorted first. Paths p, p, q
        // become p, q, and the size is lost once.
        std::sort(inside.begin(), inside.end());
        inside.erase(std::unique(inside.begin(), inside.end()), inside.end());
        if (inside.size() >= 2) size -= inode.size * (inside.size() - 1);
      }
      want.push_back(std::to_string(depth) + " " + std::string(node.name().bytes()) + " " +
                     std::to_string(size));
      for (const Tree& c : node.children()) {
        // Below the empty root the path is the bare name. A slash put before it would turn "b"
        // into "/b", which no longer matches the recorded "b/s0/f0".
        self(self, c,
             path.empty() ? std::string(c.name().bytes())
                          : path + "/" + std::string(c.name().bytes()),
             depth + 1);
      }
    };
    // Has to come before deduplicate, which changes the sizes of this same tree in place.
    expect(expect, tree, "", 0);
    const Aware<Bytes> aware = recorded(inodes);
    deduplicate(aware, tree);
    ASSERT_EQ(flatten(tree), want) << "round " << round;
  }
}

}  // namespace vorn
