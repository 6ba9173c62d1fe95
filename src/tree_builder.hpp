#pragma once
// Parallel tree builder.
//
// Every node asks get_info for its own size and its children, then builds each
// child as a separate task writing into its own slot, so the children keep
// listing order however the work was stolen. Below the depth limit a child is
// reduced to its size straight away and no node is made for it: memory grows
// with the chart, not with the disk.
//
// A source may return from get_info a richer value than Info (see NodeSource):
// it stays alive until all the node's children are built, so it can carry what
// the children need of their parent (the filesystem source keeps the open
// directory and the listed entries there), and it names the children without
// handing out one string per child.
//
// With a culler (tree_builder/cull_while_scanning.hpp) a finished child that can never be
// shown is dropped as soon as it is built, keeping only its size in the parent, and each
// finished directory adds its own part of the total to the culler's running sum.
//
// A spreading policy (the Spread parameter) may have some of a node's children built by
// another process: the node claims each child before building it, and a child built
// elsewhere is left as a placeholder in its slot, to be filled when that result arrives.
// Below the depth limit a subtree measured partly elsewhere keeps, beside its size here, the
// list of the parts still to be added. Such a subtree is incomplete: its size is not final,
// so no cull drops it or its ancestors; the cull after the scan sees it whole. The default
// policy builds everything here and compiles to the plain parallel loop.
//
// Recursion follows the depth of the tree. A node with a single child calls the
// child's build directly, without a parallel loop, which keeps a long chain of
// single directories down to one frame per level: measured on the filesystem
// source in a Release build, about 0.9 KiB per level where nodes are built and
// about 0.3 KiB per level below the depth limit (100,000 levels need ~90 MiB).
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "data_tree.hpp"
#include "tree_builder/cull_while_scanning.hpp"
#include "util/size.hpp"

namespace vorn {

// What get_info tells about one node: its own size and its children's names in order.
template <class Name, Size S>
struct Info {
  S size{};
  std::vector<Name> children;
};

// A richer get_info result: the node's own `size`, its number of children, each child's
// name (called at most once per child) and each child's path. It outlives the children.
template <class I, class Path, class Name>
concept NodeSource = requires(I& info, const Path& parent, std::size_t i) {
  info.size;
  { info.child_count() } -> std::convertible_to<std::size_t>;
  { info.child_name(i) } -> std::convertible_to<Name>;
  { info.child_path(parent, i) } -> std::convertible_to<Path>;
};

// A get_info result may also complete its node's name, made before get_info ran, with what
// get_info found (complete_name(name)); a name of the entry's name alone needs nothing.
template <class I, class Name>
void complete_name(I& info, Name& name) {
  if constexpr (requires { info.complete_name(name); }) info.complete_name(name);
}

// The builder's default spreading policy: every child is built by this process.
struct BuildHere {
  static constexpr bool kSpreads = false;
  // What a spreading policy collects of the parts of a measured subtree built elsewhere.
  struct Pending {};
};

// The starting point of a build: a path, the name its node gets, the two source functions
// and how many levels (this node being level 1) appear as nodes; the largest value means
// no limit.
template <class Path, class Name, Size S, class GetInfo, class JoinPath, class Cull = KeepEveryNode,
          class Spread = BuildHere>
struct TreeBuilder {
  Path path;
  Name name;
  GetInfo get_info;
  JoinPath join_path;
  std::uint64_t max_depth = std::numeric_limits<std::uint64_t>::max();
  // What decides which finished subtrees are dropped at once; unused (null) with
  // KeepEveryNode. It may be shared by the builds of several roots.
  Cull* cull = nullptr;
  // Who else may build children; unused (null) with BuildHere.
  const Spread* spread = nullptr;
};

namespace tree_builder_detail {

template <class Path, class Name, Size S, class GetInfo, class JoinPath, class Cull,
          class Spread = BuildHere>
class Walker {
 public:
  using Tree = DataTree<Name, S>;
  using NodeInfo = std::remove_cvref_t<std::invoke_result_t<const GetInfo&, const Path&>>;
  using Pending = typename Spread::Pending;

  Walker(const GetInfo& get_info, const JoinPath& join_path, Cull& cull,
         const Spread* spread = nullptr)
      : get_info_(get_info), join_path_(join_path), cull_(cull), spread_(spread) {}

  // `uncounted` receives the part of the node's size that no directory has added to the
  // culler's sum: all of it for a leaf or a subtree folded below the depth limit, nothing for
  // a directory built here, which adds its own part when it is finished. `incomplete` is set
  // when part of the subtree is built elsewhere (never with BuildHere).
  Tree node(const Path& path, Name name, std::uint64_t max_depth, S& uncounted,
            bool& incomplete) const {
    NodeInfo info = get_info_(path);
    complete_name(info, name);
    const S own = info.size;
    const std::size_t n = count(info);
    if (n == 0) {
      uncounted = own;
      return Tree::file(std::move(name), own);
    }
    if (max_depth <= 1) {
      Pending pending;
      uncounted = own + sum(path, info, n, pending);
      if constexpr (Spread::kSpreads) {
        return spread_->template folded<Tree>(std::move(name), uncounted, pending, incomplete);
      } else {
        return Tree::file(std::move(name), uncounted);
      }
    }
    S pending{};
    Tree tree = Tree::dir(std::move(name), own,
                          children(path, info, n, max_depth - 1, pending, incomplete));
    if constexpr (Cull::kCulls) {
      cull_.add(own + pending);
      drop_culled(tree);
    }
    uncounted = S{};
    return tree;
  }

  // The n children of a node already read, each built with `child_depth` levels, in order;
  // their uncounted parts are added to `pending`, and `incomplete` is set when some child is
  // built elsewhere, wholly or in part.
  typename Tree::Children children(const Path& path, NodeInfo& info, std::size_t n,
                                   std::uint64_t child_depth, S& pending, bool& incomplete) const {
    typename Tree::Children children(n);
    auto build = [&](std::size_t k, S& acc, bool& child_incomplete) {
      // The path is made before the name is taken: the plain form joins the name itself.
      const Path child = child_path(path, info, k);
      S child_uncounted{};
      children[k] =
          node(child, child_name(info, k), child_depth, child_uncounted, child_incomplete);
      acc += child_uncounted;
      if constexpr (Cull::kCulls) {
        // A row limit counts every finished node once (tree_builder/scan_limits.hpp).
        if constexpr (requires { cull_.count_row(children[k].size(), child_depth); }) {
          if (!child_incomplete) cull_.count_row(children[k].size(), child_depth);
        }
        // Freed here, by the worker that built it; the nameless stand-in keeps the size for
        // the parent's sum and is removed with the others below.
        if (!child_incomplete && cull_.drops(children[k].size())) {
          children[k] = Tree::file(Name{}, children[k].size());
        }
      }
    };
    if (n == 1) {
      build(0, pending, incomplete);
      return children;
    }
    if constexpr (Spread::kSpreads) {
      auto frontier = spread_->open(info, n, child_depth);
      pending += reduce(n, [&](std::size_t k, S& acc) {
        if (!frontier.claim(k)) return;
        bool child_incomplete = false;
        build(k, acc, child_incomplete);
        if (child_incomplete) frontier.mark_incomplete();
      });
      frontier.collect(children);
      incomplete = incomplete || frontier.incomplete();
    } else if constexpr (Cull::kCulls) {
      pending += reduce(n, [&](std::size_t k, S& acc) {
        bool ignored = false;
        build(k, acc, ignored);
      });
    } else {
      tbb::parallel_for(std::size_t{0}, n, [&](std::size_t k) {
        S ignored{};
        bool complete = false;
        build(k, ignored, complete);
      });
    }
    return children;
  }

  // The sizes of the n children of a node already read, whole subtrees, summed; what was
  // measured elsewhere is added to `pending` instead.
  S sum(const Path& path, NodeInfo& info, std::size_t n, Pending& pending) const {
    if (n == 1) return measure(child_path(path, info, 0), pending);
    if constexpr (Spread::kSpreads) {
      // Depth 0: whoever builds these reduces them to their sizes.
      auto frontier = spread_->open(info, n, 0);
      const S here = reduce(n, [&](std::size_t k, S& acc) {
        if (frontier.claim(k)) acc += measure(child_path(path, info, k), pending);
      });
      frontier.collect(pending);
      return here;
    } else {
      return reduce(
          n, [&](std::size_t k, S& acc) { acc += measure(child_path(path, info, k), pending); });
    }
  }

 private:
  // Runs body(k, acc) for every k in [0, n) in parallel and sums the accumulators.
  template <class Body>
  static S reduce(std::size_t n, const Body& body) {
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n), S{},
        [&](const tbb::blocked_range<std::size_t>& r, S acc) {
          for (std::size_t k = r.begin(); k != r.end(); ++k) body(k, acc);
          return acc;
        },
        [](S a, S b) { return a + b; });
  }

  // The total only grew since the children were tested, so every stand-in fails again. With
  // a spreading policy only the stand-ins go: a child that passed may be incomplete.
  void drop_culled(Tree& tree) const {
    auto& children = tree.children_mut();
    const auto kept = std::remove_if(children.begin(), children.end(), [&](const Tree& c) {
      if constexpr (Spread::kSpreads) {
        return spread_->is_stand_in(c.name());
      } else {
        return cull_.drops(c.size());
      }
    });
    if (kept == children.end()) return;
    children.erase(kept, children.end());
    children.shrink_to_fit();
  }

  // The whole subtree's size, without making any node.
  S measure(const Path& path, Pending& pending) const {
    NodeInfo info = get_info_(path);
    const std::size_t n = count(info);
    if (n == 0) return info.size;
    return info.size + sum(path, info, n, pending);
  }

  static std::size_t count(NodeInfo& info) {
    if constexpr (NodeSource<NodeInfo, Path, Name>) {
      return info.child_count();
    } else {
      return info.children.size();
    }
  }

  Path child_path(const Path& parent, NodeInfo& info, std::size_t k) const {
    if constexpr (NodeSource<NodeInfo, Path, Name>) {
      return info.child_path(parent, k);
    } else {
      return join_path_(parent, info.children[k]);
    }
  }

  static Name child_name(NodeInfo& info, std::size_t k) {
    if constexpr (NodeSource<NodeInfo, Path, Name>) {
      return info.child_name(k);
    } else {
      return std::move(info.children[k]);
    }
  }

  const GetInfo& get_info_;
  const JoinPath& join_path_;
  Cull& cull_;
  const Spread* spread_;
};

// The culler a build uses: the builder's, or a local one that keeps every node.
template <class Cull>
Cull& culler(Cull* given, KeepEveryNode& keep) {
  if constexpr (Cull::kCulls) {
    return *given;
  } else {
    (void)given;
    return keep;
  }
}

}  // namespace tree_builder_detail

// Builds the whole tree: every node below the start is visited and measured, and nodes
// deeper than max_depth are folded into their ancestors' sizes. get_info and join_path are
// called from many workers at once. With a culler, subtrees it drops are missing below the
// root (never the root itself); the sizes are the same. With a spreading policy the tree
// holds placeholders for what was built elsewhere.
template <class Path, class Name, Size S, class GetInfo, class JoinPath, class Cull, class Spread>
DataTree<Name, S> build_tree(TreeBuilder<Path, Name, S, GetInfo, JoinPath, Cull, Spread> builder) {
  KeepEveryNode keep;
  auto& cull = tree_builder_detail::culler(builder.cull, keep);
  const tree_builder_detail::Walker<Path, Name, S, GetInfo, JoinPath, Cull, Spread> walker(
      builder.get_info, builder.join_path, cull, builder.spread);
  S uncounted{};
  bool incomplete = false;
  return walker.node(builder.path, std::move(builder.name), builder.max_depth, uncounted,
                     incomplete);
}

}  // namespace vorn
