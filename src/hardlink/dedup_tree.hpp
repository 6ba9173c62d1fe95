#pragma once
// par_deduplicate_hardlinks: takes the surplus of multiply-linked files back out of a tree.
#include <string_view>
#include <vector>

#include "data_tree.hpp"
#include "util/os_string_display.hpp"
#include "util/size.hpp"

namespace vorn {

// One recorded inode as a node sees it: its size and the paths of its links that lie inside
// the node, relative to it. The paths are views into a copy of the record owned by the caller.
template <Size S>
struct SharedLinks {
  S size{};
  std::vector<std::string_view> paths;
};

// The hardlink information handed down the tree, one entry per inode.
template <Size S>
using HardlinkInfo = std::vector<SharedLinks<S>>;

// Lowers every node's size so that it counts each inode of `info` once for all of the inode's
// paths that lie inside it. At the top, `info`'s paths start with the root's name. Sizes only
// change: the set and the order of the nodes stay as they are.
template <Size S>
void par_deduplicate_hardlinks(DataTree<OsStringDisplay, S>& tree, const HardlinkInfo<S>& info);

extern template void par_deduplicate_hardlinks(DataTree<OsStringDisplay, Bytes>&,
                                               const HardlinkInfo<Bytes>&);
extern template void par_deduplicate_hardlinks(DataTree<OsStringDisplay, Blocks>&,
                                               const HardlinkInfo<Blocks>&);
extern template void par_deduplicate_hardlinks(DataTree<OsStringDisplay, Items>&,
                                               const HardlinkInfo<Items>&);

}  // namespace vorn
