// Assembly on rank 0: placeholders filled from fragments give the tree one process builds,
// sizes and order included, whichever rank built what and however often a unit was split.
#include "mpi/assembly.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorn::mpi {
namespace {

using Tree = DataTree<OsStringDisplay, Bytes>;

Tree leaf(const std::string& name, std::uint64_t size) {
  return Tree::file(OsStringDisplay(name), Bytes{size});
}
Tree slot(std::uint64_t rank, std::uint64_t id, std::size_t entry) {
  return Tree::file(OsStringDisplay(placeholder_name({{rank, id}, entry})), Bytes{0});
}
Tree marker(std::uint64_t rank, std::uint64_t id) {
  return Tree::file(OsStringDisplay(placeholder_name({{rank, id}, std::nullopt})), Bytes{0});
}
Tree dir(const std::string& name, std::uint64_t own, std::vector<Tree> children) {
  return Tree::dir(OsStringDisplay(name), Bytes{own}, std::move(children));
}

// A fragment of trees; an entry without a tree is one the other rank's filter left out.
std::string fragment(UnitKey key, std::vector<UnitKey> given,
                     std::vector<std::optional<Tree>> trees) {
  std::string bytes = encode_fragment_header({.key = key, .given = std::move(given)});
  WireWriter out;
  out.flag(false);
  out.u64(trees.size());
  for (const auto& t : trees) {
    out.flag(t.has_value());
    if (t) write_tree(out, *t);
  }
  return bytes + std::move(out).take();
}
std::string measured(UnitKey key, std::vector<UnitKey> given, std::uint64_t size) {
  std::string bytes = encode_fragment_header({.key = key, .given = std::move(given)});
  WireWriter out;
  out.flag(true);
  out.u64(size);
  return bytes + std::move(out).take();
}

std::string shape(const Tree& t) {
  std::string out(t.name().bytes());
  out += "=" + std::to_string(t.size().get());
  if (t.children().empty()) return out;
  out += "(";
  for (const Tree& c : t.children()) out += shape(c) + " ";
  out.back() = ')';
  return out;
}

TEST(Assembly, SlotsChainsLeftOutEntriesAndMarkersComeOutAsOneProcessBuildsThem) {
  // Rank 0 listed r: a (here), two entries given as unit (0,0), then z (here). Rank 1 built
  // them: x with a child given on as (1,0), and y, which it gave away whole as (1,1), and a
  // leaf left out by its filter. (1,0) holds a node at the depth limit whose part below was
  // measured on rank 2 as (2,0), which gave some of that to rank 3 as (3,0).
  std::vector<Tree> trees;
  trees.push_back(dir("r", 10, [] {
    std::vector<Tree> c;
    c.push_back(leaf("a", 1));
    c.push_back(slot(0, 0, 0));
    c.push_back(slot(0, 0, 1));
    c.push_back(slot(0, 0, 2));
    c.push_back(leaf("z", 2));
    return c;
  }()));
  Fragments fragments;
  fragments[{0, 0}] = fragment({0, 0}, {{1, 0}, {1, 1}}, [] {
    std::vector<std::optional<Tree>> t;
    t.push_back(dir("x", 100, [] {
      std::vector<Tree> c;
      c.push_back(leaf("x1", 5));
      c.push_back(slot(1, 0, 0));
      return c;
    }()));
    t.push_back(slot(1, 1, 0));
    t.push_back(std::nullopt);
    return t;
  }());
  fragments[{1, 0}] = fragment({1, 0}, {{2, 0}}, [] {
    std::vector<std::optional<Tree>> t;
    t.push_back(Tree::from_parts(OsStringDisplay("deep"), Bytes{40}, [] {
      std::vector<Tree> c;
      c.push_back(marker(2, 0));
      return c;
    }()));
    return t;
  }());
  fragments[{1, 1}] = fragment({1, 1}, {}, [] {
    std::vector<std::optional<Tree>> t;
    t.push_back(leaf("y", 1000));
    return t;
  }());
  fragments[{2, 0}] = measured({2, 0}, {{3, 0}}, 300);
  fragments[{3, 0}] = measured({3, 0}, {}, 4000);

  assemble(trees, std::move(fragments));
  // deep: 40 + 300 + 4000; x: 100 + 5 + deep; r: 10 + 1 + x + y + 2.
  EXPECT_EQ(shape(trees[0]), "r=5458(a=1 x=4445(x1=5 deep=4340) y=1000 z=2)");
}

TEST(Assembly, ATreeWithoutPlaceholdersIsLeftAsItIs) {
  std::vector<Tree> trees;
  trees.push_back(dir("r", 1, [] {
    std::vector<Tree> c;
    c.push_back(leaf("a", 2));
    c.push_back(dir("b", 3, [] {
      std::vector<Tree> d;
      d.push_back(leaf("c", 4));
      return d;
    }()));
    return c;
  }()));
  assemble(trees, {});
  EXPECT_EQ(shape(trees[0]), "r=10(a=2 b=7(c=4))");
}

TEST(Assembly, PlaceholderNamesReadBackAndRealNamesAreNone) {
  const auto s = read_placeholder(placeholder_name({{3, 1u << 20}, 7}));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->key, (UnitKey{3, 1u << 20}));
  EXPECT_EQ(s->entry, std::optional<std::size_t>{7});
  const auto m = read_placeholder(placeholder_name({{0, 0}, std::nullopt}));
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->entry);
  for (const std::string& name :
       std::vector<std::string>{"", "a", std::string("\0", 1), std::string("\0X\1\1", 4)}) {
    EXPECT_FALSE(read_placeholder(name)) << name.size();
  }
}

}  // namespace
}  // namespace vorn::mpi
