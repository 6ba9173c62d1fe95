// Shared-size deduplication.
//
// Every link of a multiply-linked file added the file's size to each
// directory above it, so a node holding k of an inode's recorded paths
// counted it k times. Walking top-down, each node keeps, of the information
// its parent saw, only the inodes with two or more paths under its own name,
// cut to the part below it, and subtracts size × (k − 1). Children receive
// that narrowed information and run as parallel tasks; an inode with fewer
// than two paths left is dropped, so a subtree without shared links costs a
// single emptiness test per child. The remainders are views into the same
// strings the record holds, so no path is ever copied.
//
// A node with several children first sorts its paths out by their first
// component, so that each child narrows only the paths that can lie inside
// it: a path whose first component is not the child's cannot start with the
// child's name. Without that, every child went through all of its parent's
// paths: on the 1M-entry tree (7,379 inodes with two or more paths, the
// chart's hundred nodes) the pass took 17 to 30 ms, and takes 13 to 24 ms so;
// what is left is mostly the small lists each node makes of its own.
//
// A node with a single child hands its information on in a loop rather
// than by recursion: long chains of directories then need no stack at all.
#include "hardlink/dedup_tree.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hardlink/path_components.hpp"

namespace vorn {

namespace {

template <Size S>
HardlinkInfo<S> narrow(const HardlinkInfo<S>& info, std::string_view prefix) {
  HardlinkInfo<S> own;
  for (const SharedLinks<S>& links : info) {
    if (links.paths.size() < 2) continue;
    SharedLinks<S> inside{links.size, {}};
    for (std::string_view path : links.paths) {
      if (auto rest = strip_path_prefix(path, prefix)) inside.paths.push_back(*rest);
    }
    if (inside.paths.size() >= 2) own.push_back(std::move(inside));
  }
  return own;
}

// For every child, the part of `info` (paths relative to the parent) whose paths could lie
// inside it, with inodes that have fewer than two such paths left out.
template <Size S>
std::vector<HardlinkInfo<S>> split_by_child(
    const HardlinkInfo<S>& info, const typename DataTree<OsStringDisplay, S>::Children& children) {
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_first;
  // A name without components (an empty path argument) is a prefix of every path.
  std::vector<std::size_t> every_path;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const std::string_view first = first_path_component(children[i].name().bytes());
    if (first.empty()) {
      every_path.push_back(i);
    } else {
      by_first[first].push_back(i);
    }
  }
  std::vector<HardlinkInfo<S>> split(children.size());
  std::vector<std::pair<std::size_t, std::string_view>> candidates;
  for (const SharedLinks<S>& links : info) {
    candidates.clear();
    for (std::string_view path : links.paths) {
      for (std::size_t child : every_path) candidates.emplace_back(child, path);
      const auto found = by_first.find(first_path_component(path));
      if (found == by_first.end()) continue;
      for (std::size_t child : found->second) candidates.emplace_back(child, path);
    }
    if (candidates.size() < 2) continue;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < candidates.size();) {
      std::size_t end = k;
      while (end < candidates.size() && candidates[end].first == candidates[k].first) ++end;
      if (end - k >= 2) {
        SharedLinks<S> inside{links.size, {}};
        for (std::size_t j = k; j < end; ++j) inside.paths.push_back(candidates[j].second);
        split[candidates[k].first].push_back(std::move(inside));
      }
      k = end;
    }
  }
  return split;
}

template <Size S>
void dedup(DataTree<OsStringDisplay, S>& start, const HardlinkInfo<S>& start_info) {
  DataTree<OsStringDisplay, S>* node = &start;
  const HardlinkInfo<S>* info = &start_info;
  HardlinkInfo<S> own;
  for (;;) {
    if (info->empty()) return;
    HardlinkInfo<S> narrowed = narrow(*info, node->name().bytes());
    own = std::move(narrowed);  // `info` may point at `own`: narrow before replacing it
    if (own.empty()) return;
    S size = node->size();
    for (const SharedLinks<S>& links : own) {
      // Wrapping multiplication: the same result as subtracting the size k − 1 times.
      size -= S{links.size.get() * (links.paths.size() - 1)};
    }
    node->set_size(size);
    auto& children = node->children_mut();
    if (children.size() != 1) break;
    node = &children.front();
    info = &own;
  }
  auto& children = node->children_mut();
  if (children.empty()) return;
  const std::vector<HardlinkInfo<S>> split = split_by_child<S>(own, children);
  tbb::parallel_for(std::size_t{0}, children.size(), [&](std::size_t i) {
    if (!split[i].empty()) dedup(children[i], split[i]);
  });
}

}  // namespace

template <Size S>
void par_deduplicate_hardlinks(DataTree<OsStringDisplay, S>& tree, const HardlinkInfo<S>& info) {
  dedup(tree, info);
}

template void par_deduplicate_hardlinks(DataTree<OsStringDisplay, Bytes>&,
                                        const HardlinkInfo<Bytes>&);
template void par_deduplicate_hardlinks(DataTree<OsStringDisplay, Blocks>&,
                                        const HardlinkInfo<Blocks>&);
template void par_deduplicate_hardlinks(DataTree<OsStringDisplay, Items>&,
                                        const HardlinkInfo<Items>&);

}  // namespace vorn
