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
// chart's hundred nodes) the pass took 17 to 30 ms, and 13 to 24 ms so.
//
// A node's share is one list of paths and one of inodes (HardlinkInfo), made
// in one go for all the inodes it holds. With a list of paths per inode per
// node, most of the pass was making and freeing those small lists, some
// fifteen thousand per level of the tree.
//
// A node with a single child hands its information on in a loop rather
// than by recursion: long chains of directories then need no stack at all.
#include "hardlink/dedup_tree.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "hardlink/path_components.hpp"

namespace vorn {

namespace {

// Runs part(first, last) over runs of the inodes of `info`, at once when they are many, and
// gives the results in order: at the top of the tree every inode's paths are looked at, and
// those of a large record took milliseconds on one thread. A piece's lists stay below the
// size at which a scanning run maps a block of its own (app.cpp), so that making and freeing
// them costs no page faults or unmapping.
template <class Result, Size S, class Part>
std::vector<Result> in_pieces(const HardlinkInfo<S>& info, const Part& part) {
  constexpr std::size_t kPiecePaths = 1024;
  const std::size_t pieces = std::max<std::size_t>(1, info.paths.size() / kPiecePaths);
  const std::size_t inodes = info.inodes.size();
  std::vector<Result> results(pieces);
  if (pieces == 1) {
    results[0] = part(0, inodes);
  } else {
    tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t p) {
      results[p] = part(inodes * p / pieces, inodes * (p + 1) / pieces);
    });
  }
  return results;
}

// The part of `info` inside the node named `name`, its paths relative to the node.
template <Size S>
HardlinkInfo<S> narrow(const HardlinkInfo<S>& info, std::string_view name) {
  const PathPrefix prefix(name);
  auto parts = in_pieces<HardlinkInfo<S>>(info, [&](std::size_t first, std::size_t last) {
    HardlinkInfo<S> own;
    own.inodes.reserve(last - first);
    own.paths.reserve(first == last ? 0 : info.inodes[last - 1].last - info.inodes[first].first);
    for (std::size_t n = first; n < last; ++n) {
      const auto& inode = info.inodes[n];
      const std::size_t start = own.paths.size();
      for (std::size_t i = inode.first; i < inode.last; ++i) {
        if (auto rest = prefix.strip(info.paths[i])) own.paths.push_back(*rest);
      }
      own.close_inode(inode.size, start);
    }
    return own;
  });
  if (parts.size() == 1) return std::move(parts.front());
  HardlinkInfo<S> own;
  for (const HardlinkInfo<S>& part : parts) own.append(part);
  return own;
}

// The children by the first component of their names: the ones a path may lie inside.
class ChildIndex {
 public:
  template <class Children>
  explicit ChildIndex(const Children& children) {
    for (std::size_t i = 0; i < children.size(); ++i) {
      const std::string_view first = first_path_component(children[i].name().bytes());
      // A name without components (an empty path argument) is a prefix of every path.
      if (first.empty()) {
        every_path_.push_back(i);
      } else {
        by_first_.emplace_back(first, i);
      }
    }
    std::sort(by_first_.begin(), by_first_.end());
  }

  // Calls f(child) for every child that `path` may lie inside.
  template <class F>
  void for_each_candidate(std::string_view path, const F& f) const {
    for (std::size_t child : every_path_) f(child);
    const std::string_view first = first_path_component(path);
    auto at =
        std::lower_bound(by_first_.begin(), by_first_.end(), first,
                         [](const auto& entry, std::string_view c) { return entry.first < c; });
    for (; at != by_first_.end() && at->first == first; ++at) f(at->second);
  }

 private:
  std::vector<std::pair<std::string_view, std::size_t>> by_first_;
  std::vector<std::size_t> every_path_;
};

// A child's part of the hardlink information, by the child's index.
template <Size S>
using Shares = std::vector<std::pair<std::size_t, HardlinkInfo<S>>>;

// The shares of the inodes [first, last) of `info`, by child in order.
template <Size S>
Shares<S> split_inodes(const HardlinkInfo<S>& info, const ChildIndex& index, std::size_t children,
                       std::size_t first, std::size_t last) {
  struct Candidate {
    std::size_t child;
    std::size_t inode;
    std::string_view path;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(first == last ? 0 : info.inodes[last - 1].last - info.inodes[first].first);
  for (std::size_t n = first; n < last; ++n) {
    const auto& inode = info.inodes[n];
    for (std::size_t i = inode.first; i < inode.last; ++i) {
      index.for_each_candidate(info.paths[i], [&](std::size_t child) {
        candidates.push_back(Candidate{.child = child, .inode = n, .path = info.paths[i]});
      });
    }
  }
  // Grouped by child, each child's candidates kept in the order made, inode by inode: a
  // count per child and one placing pass.
  std::vector<std::size_t> starts(children + 1, 0);
  for (const Candidate& c : candidates) ++starts[c.child + 1];
  for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  std::vector<const Candidate*> grouped(candidates.size());
  {
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (const Candidate& c : candidates) grouped[next[c.child]++] = &c;
  }
  Shares<S> shares;
  for (std::size_t child = 0; child < children; ++child) {
    const std::size_t end = starts[child + 1];
    if (end - starts[child] < 2) continue;
    HardlinkInfo<S> share;
    for (std::size_t k = starts[child]; k < end;) {
      const std::size_t n = grouped[k]->inode;
      const std::size_t start = share.paths.size();
      for (; k < end && grouped[k]->inode == n; ++k) share.paths.push_back(grouped[k]->path);
      share.close_inode(info.inodes[n].size, start);
    }
    if (!share.empty()) shares.emplace_back(child, std::move(share));
  }
  return shares;
}

// For each child that may hold two paths of an inode, its part of `info` (paths relative to
// the parent, as given); children without one are left out.
template <Size S, class Children>
Shares<S> split_by_child(const HardlinkInfo<S>& info, const Children& children) {
  const ChildIndex index(children);
  auto parts = in_pieces<Shares<S>>(info, [&](std::size_t first, std::size_t last) {
    return split_inodes(info, index, children.size(), first, last);
  });
  if (parts.size() == 1) return std::move(parts.front());
  // Each piece's shares are in child order: merged, a child's pieces follow each other.
  Shares<S> all;
  for (Shares<S>& part : parts) {
    for (auto& share : part) all.push_back(std::move(share));
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  Shares<S> shares;
  for (auto& [child, share] : all) {
    if (!shares.empty() && shares.back().first == child) {
      shares.back().second.append(share);
    } else {
      shares.emplace_back(child, std::move(share));
    }
  }
  return shares;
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
    for (const auto& inode : own.inodes) {
      // Wrapping multiplication: the same result as subtracting the size k − 1 times.
      size -= S{inode.size.get() * (inode.last - inode.first - 1)};
    }
    node->set_size(size);
    auto& children = node->children_mut();
    if (children.size() != 1) break;
    node = &children.front();
    info = &own;
  }
  auto& children = node->children_mut();
  if (children.empty()) return;
  const auto split = split_by_child<S>(own, children);
  tbb::parallel_for(std::size_t{0}, split.size(),
                    [&](std::size_t i) { dedup(children[split[i].first], split[i].second); });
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
