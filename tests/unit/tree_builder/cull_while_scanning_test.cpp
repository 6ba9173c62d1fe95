// Culling while scanning against culling after the scan: on random trees, with one and with
// several roots sharing one running total, at several ratios, depth limits and thread counts,
// the two must leave exactly the same tree once the final cull has run.
#include "tree_builder/cull_while_scanning.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "app/shape_tree.hpp"
#include "data_tree/retain.hpp"
#include "tree_builder.hpp"
#include "tree_builder/scan_limits.hpp"

namespace vorn {
namespace {

using Tree = DataTree<std::string, Bytes>;

// A tree in memory: node i has its own size and its children's indices.
struct Generated {
  struct Node {
    Bytes own;
    std::vector<std::size_t> children;
  };
  std::vector<Node> nodes;
};

struct GeneratedInfo {
  Bytes size;
  const std::vector<std::size_t>* kids;
  std::size_t child_count() const { return kids->size(); }
  std::string child_name(std::size_t i) const { return "n" + std::to_string((*kids)[i]); }
  std::size_t child_path(const std::size_t&, std::size_t i) const { return (*kids)[i]; }
};

struct GeneratedSource {
  const Generated& tree;
  GeneratedInfo operator()(const std::size_t& i) const {
    return {tree.nodes[i].own, &tree.nodes[i].children};
  }
};

struct Unused {
  std::size_t operator()(const std::size_t& parent, const std::string&) const { return parent; }
};

// Sizes with a long tail, so that every ratio finds nodes on both sides of its threshold.
Bytes random_size(std::mt19937_64& rng) {
  switch (rng() % 5) {
    case 0:
      return Bytes{0};
    case 1:
      return Bytes{1 + rng() % 100};
    case 2:
      return Bytes{1000 + rng() % 100000};
    case 3:
      return Bytes{1000000 + rng() % 1000000000};
    default:
      return Bytes{rng() % 10000};
  }
}

// A random subtree of at most about 2,000 nodes: mostly small directories, a few wide ones.
std::size_t generate(Generated& g, std::mt19937_64& rng, int depth, std::size_t limit) {
  const std::size_t index = g.nodes.size();
  g.nodes.push_back({random_size(rng), {}});
  if (depth == 0 || rng() % 4 == 0) return index;
  const std::size_t fan_out = rng() % 8 == 0 ? 40 + rng() % 200 : rng() % 6;
  for (std::size_t k = 0; k < fan_out && g.nodes.size() < limit; ++k) {
    const std::size_t child = generate(g, rng, depth - 1, limit);
    g.nodes[index].children.push_back(child);
  }
  return index;
}

template <class Cull>
Tree build_all(const Generated& g, const std::vector<std::size_t>& roots, std::uint64_t max_depth,
               Cull* cull) {
  const GeneratedSource source{g};
  auto build = [&](std::size_t root) {
    return build_tree(
        TreeBuilder<std::size_t, std::string, Bytes, const GeneratedSource&, Unused, Cull>{
            .path = root,
            .name = "n" + std::to_string(root),
            .get_info = source,
            .join_path = {},
            .max_depth = max_depth,
            .cull = cull});
  };
  if (roots.size() == 1) return build(roots.front());
  // Several roots are joined as the pipeline joins several path arguments.
  std::vector<Tree> trees;
  for (std::size_t root : roots) trees.push_back(build(root));
  return into_par_retained(Tree::dir("", Bytes{0}, std::move(trees)),
                           [max_depth](const Tree&, std::uint64_t d) { return d + 1 < max_depth; });
}

std::size_t count_nodes(const Tree& t) {
  std::size_t n = 1;
  for (const auto& c : t.children()) n += count_nodes(c);
  return n;
}

// An empty text when equal; otherwise where the two trees first differ.
std::string difference(const Tree& a, const Tree& b, const std::string& at) {
  if (a.name() != b.name()) return at + ": name " + a.name() + " vs " + b.name();
  if (a.size() != b.size()) return at + "/" + a.name() + ": size differs";
  if (a.children().size() != b.children().size()) {
    return at + "/" + a.name() + ": " + std::to_string(a.children().size()) + " vs " +
           std::to_string(b.children().size()) + " children";
  }
  for (std::size_t i = 0; i < a.children().size(); ++i) {
    auto d = difference(a.children()[i], b.children()[i], at + "/" + a.name());
    if (!d.empty()) return d;
  }
  return {};
}

TEST(CullWhileScanning, LeavesWhatTheCullAfterTheScanLeaves) {
  std::mt19937_64 rng(20260402);
  std::size_t nodes_after_scan = 0;
  std::size_t nodes_culling = 0;
  for (int round = 0; round < 120; ++round) {
    Generated g;
    std::vector<std::size_t> roots;
    const int root_count = round % 3 == 0 ? 3 : 1;
    for (int r = 0; r < root_count; ++r) {
      roots.push_back(generate(g, rng, 2 + round % 7, g.nodes.size() + 2000));
    }
    const float ratio = std::vector<float>{0.5f, 0.1f, 0.01f, 0.001f, 1e-6f}[round % 5];
    const std::uint64_t max_depth = std::vector<std::uint64_t>{
        std::numeric_limits<std::uint64_t>::max(), 3, 2, 1}[(round / 5) % 4];
    const int threads = round % 2 == 0 ? 1 : 8;
    SCOPED_TRACE("round " + std::to_string(round) + ", ratio " + std::to_string(ratio) +
                 ", threads " + std::to_string(threads));

    tbb::task_arena arena(threads);
    Tree plain = arena.execute(
        [&] { return build_all(g, roots, max_depth, static_cast<KeepEveryNode*>(nullptr)); });
    CullWhileScanning<Bytes> cull(ratio);
    Tree early = arena.execute([&] { return build_all(g, roots, max_depth, &cull); });
    ASSERT_TRUE(cull.exact_for(early.size()));
    nodes_after_scan += count_nodes(plain);
    nodes_culling += count_nodes(early);

    par_cull_insignificant_data(plain, ratio);
    par_cull_insignificant_data(early, ratio);
    ASSERT_EQ(difference(plain, early, ""), "");
  }
  // The comparison is worth something only if the scan did drop most of what the cull drops.
  EXPECT_LT(nodes_culling * 2, nodes_after_scan);
}

// The same with a size threshold and a row limit beside the ratio: what the scan drops is what
// the limits after the sort drop, ties of the row limit included (sizes of 0 tie often).
TEST(CullWhileScanning, SizeThresholdAndRowLimitLeaveWhatTheLimitsAfterTheScanLeave) {
  std::mt19937_64 rng(20261221);
  std::size_t nodes_after_scan = 0;
  std::size_t nodes_culling = 0;
  for (int round = 0; round < 160; ++round) {
    Generated g;
    std::vector<std::size_t> roots;
    const int root_count = round % 3 == 0 ? 3 : 1;
    for (int r = 0; r < root_count; ++r) {
      roots.push_back(generate(g, rng, 2 + round % 7, g.nodes.size() + 2000));
    }
    const ScanOptions limits{
        .min_ratio = std::vector<float>{0.0f, 0.01f, 0.0f, 1e-6f}[round % 4],
        .min_size = std::vector<std::uint64_t>{0, 0, 1000, 100000, 1}[round % 5],
        .max_rows = std::vector<std::uint64_t>{1, 2, 7, 40, 0, 500}[(round / 3) % 6]};
    if (limits.min_size == 0 && limits.max_rows == 0) continue;
    const std::uint64_t max_depth = std::vector<std::uint64_t>{
        std::numeric_limits<std::uint64_t>::max(), 3, 2, 1}[(round / 2) % 4];
    const int threads = round % 2 == 0 ? 1 : 8;
    SCOPED_TRACE("round " + std::to_string(round) + ", rows " + std::to_string(limits.max_rows) +
                 ", size " + std::to_string(limits.min_size) + ", depth " +
                 std::to_string(max_depth) + ", threads " + std::to_string(threads));

    tbb::task_arena arena(threads);
    Tree plain = arena.execute(
        [&] { return build_all(g, roots, max_depth, static_cast<KeepEveryNode*>(nullptr)); });
    WithLimits<CullWhileScanning<Bytes>, Bytes> cull(
        ScanLimits{.min_size = limits.min_size,
                   .max_rows = limits.max_rows,
                   .cut_levels = roots.size() > 1 ? 1u : 0u},
        limits.min_ratio);
    Tree early = arena.execute([&] { return build_all(g, roots, max_depth, &cull); });
    nodes_after_scan += count_nodes(plain);
    nodes_culling += count_nodes(early);

    limit_tree(plain, limits);
    limit_tree(early, limits);
    ASSERT_EQ(difference(plain, early, ""), "");
    if (limits.max_rows > 0) {
      ASSERT_LE(count_nodes(plain), limits.max_rows);
    }
  }
  EXPECT_LT(nodes_culling * 2, nodes_after_scan);
}

TEST(CullWhileScanning, AWrappedTotalIsToldToTheCaller) {
  // With one worker the directory of huge files is finished first: the running total is then
  // far above the final one, which wraps past 2^64 to 33 bytes, and the small directory is
  // dropped although the final cull would keep it.
  Generated g;
  const std::uint64_t half = std::uint64_t{1} << 63;
  g.nodes = {{Bytes{1}, {1, 4, 7}}, {Bytes{1}, {2, 3}}, {Bytes{half}, {}}, {Bytes{half / 2}, {}},
             {Bytes{1}, {5, 6}},    {Bytes{10}, {}},    {Bytes{20}, {}},   {Bytes{half / 2}, {}}};
  tbb::task_arena arena(1);
  CullWhileScanning<Bytes> cull(0.01f);
  const Tree tree = arena.execute(
      [&] { return build_all(g, {0}, std::numeric_limits<std::uint64_t>::max(), &cull); });
  EXPECT_EQ(tree.size(), Bytes{33});
  ASSERT_EQ(tree.children().size(), 2u);
  EXPECT_EQ(tree.children()[0].name(), "n1");
  EXPECT_EQ(tree.children()[1].name(), "n7");
  EXPECT_FALSE(cull.exact_for(tree.size()));

  // A huge total that does not wrap keeps every drop exact.
  CullWhileScanning<Bytes> unwrapped(0.01f);
  unwrapped.add(Bytes{half});
  unwrapped.add(Bytes{half - 1});
  EXPECT_TRUE(unwrapped.exact_for(Bytes{half + (half - 1)}));
  EXPECT_TRUE(unwrapped.drops(Bytes{1000}));
}

}  // namespace
}  // namespace vorn
