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
// A node with a single child hands its information on in a loop rather
// than by recursion: long chains of directories then need no stack at all.
#include "hardlink/dedup_tree.hpp"

#include <tbb/parallel_for_each.h>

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
  tbb::parallel_for_each(node->children_mut().begin(), node->children_mut().end(),
                         [&own](DataTree<OsStringDisplay, S>& child) { dedup(child, own); });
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
