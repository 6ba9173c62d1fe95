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

// The starting point of a build: a path, the name its node gets, the two source functions
// and how many levels (this node being level 1) appear as nodes; the largest value means
// no limit.
template <class Path, class Name, Size S, class GetInfo, class JoinPath, class Cull = KeepEveryNode>
struct TreeBuilder {
  Path path;
  Name name;
  GetInfo get_info;
  JoinPath join_path;
  std::uint64_t max_depth = std::numeric_limits<std::uint64_t>::max();
  // What decides which finished subtrees are dropped at once; unused (null) with
  // KeepEveryNode. It may be shared by the builds of several roots.
  Cull* cull = nullptr;
};

namespace tree_builder_detail {

template <class Path, class Name, Size S, class GetInfo, class JoinPath, class Cull>
class Walker {
 public:
  using Tree = DataTree<Name, S>;
  using NodeInfo = std::remove_cvref_t<std::invoke_result_t<const GetInfo&, const Path&>>;

  Walker(const GetInfo& get_info, const JoinPath& join_path, Cull& cull)
      : get_info_(get_info), join_path_(join_path), cull_(cull) {}

  // `uncounted` receives the part of the node's size that no directory has added to the
  // culler's sum: all of it for a leaf or a subtree folded below the depth limit, nothing for
  // a directory built here, which adds its own part when it is finished.
  Tree node(const Path& path, Name name, std::uint64_t max_depth, S& uncounted) const {
    NodeInfo info = get_info_(path);
    complete_name(info, name);
    const S own = info.size;
    const std::size_t n = count(info);
    if (n == 0) {
      uncounted = own;
      return Tree::file(std::move(name), own);
    }
    if (max_depth <= 1) {
      uncounted = own + sum(path, info, n);
      return Tree::file(std::move(name), uncounted);
    }
    const std::uint64_t child_depth = max_depth - 1;
    typename Tree::Children children(n);
    auto build_child = [&](std::size_t k, S& pending) {
      // The path is made before the name is taken: the plain form joins the name itself.
      const Path child = child_path(path, info, k);
      S child_uncounted{};
      children[k] = node(child, child_name(info, k), child_depth, child_uncounted);
      pending += child_uncounted;
      if constexpr (Cull::kCulls) {
        // Freed here, by the worker that built it; the nameless stand-in keeps the size for
        // the parent's sum and is removed with the others below.
        if (cull_.drops(children[k].size())) children[k] = Tree::file(Name{}, children[k].size());
      }
    };
    S pending{};
    if (n == 1) {
      build_child(0, pending);
    } else if constexpr (Cull::kCulls) {
      pending = tbb::parallel_reduce(
          tbb::blocked_range<std::size_t>(0, n), S{},
          [&](const tbb::blocked_range<std::size_t>& r, S acc) {
            for (std::size_t k = r.begin(); k != r.end(); ++k) build_child(k, acc);
            return acc;
          },
          [](S a, S b) { return a + b; });
    } else {
      tbb::parallel_for(std::size_t{0}, n, [&](std::size_t k) {
        S ignored{};
        build_child(k, ignored);
      });
    }
    Tree tree = Tree::dir(std::move(name), own, std::move(children));
    if constexpr (Cull::kCulls) {
      cull_.add(own + pending);
      drop_culled(tree);
    }
    uncounted = S{};
    return tree;
  }

 private:
  // The total only grew since the children were tested, so every stand-in fails again.
  void drop_culled(Tree& tree) const {
    auto& children = tree.children_mut();
    const auto kept = std::remove_if(children.begin(), children.end(),
                                     [&](const Tree& c) { return cull_.drops(c.size()); });
    if (kept == children.end()) return;
    children.erase(kept, children.end());
    children.shrink_to_fit();
  }

  // The whole subtree's size, without making any node.
  S measure(const Path& path) const {
    NodeInfo info = get_info_(path);
    const std::size_t n = count(info);
    if (n == 0) return info.size;
    return info.size + sum(path, info, n);
  }

  S sum(const Path& path, NodeInfo& info, std::size_t n) const {
    if (n == 1) return measure(child_path(path, info, 0));
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n), S{},
        [&](const tbb::blocked_range<std::size_t>& r, S acc) {
          for (std::size_t k = r.begin(); k != r.end(); ++k)
            acc += measure(child_path(path, info, k));
          return acc;
        },
        [](S a, S b) { return a + b; });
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
};

}  // namespace tree_builder_detail

// Builds the whole tree: every node below the start is visited and measured, and nodes
// deeper than max_depth are folded into their ancestors' sizes. get_info and join_path are
// called from many workers at once. With a culler, subtrees it drops are missing below the
// root (never the root itself); the sizes are the same.
template <class Path, class Name, Size S, class GetInfo, class JoinPath, class Cull>
DataTree<Name, S> build_tree(TreeBuilder<Path, Name, S, GetInfo, JoinPath, Cull> builder) {
  KeepEveryNode keep;
  auto& cull = [&]() -> Cull& {
    if constexpr (Cull::kCulls) {
      return *builder.cull;
    } else {
      return keep;
    }
  }();
  const tree_builder_detail::Walker<Path, Name, S, GetInfo, JoinPath, Cull> walker(
      builder.get_info, builder.join_path, cull);
  S uncounted{};
  return walker.node(builder.path, std::move(builder.name), builder.max_depth, uncounted);
}

}  // namespace vorn
