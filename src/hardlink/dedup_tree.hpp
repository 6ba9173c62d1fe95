#pragma once
// par_deduplicate_hardlinks: takes the surplus of multiply-linked files back out of a tree.
#include <cstddef>
#include <string_view>
#include <vector>

#include "data_tree.hpp"
#include "util/os_string_display.hpp"
#include "util/size.hpp"

namespace vorn {

// The recorded inodes as a node sees them: each one's size and the paths of its links that lie
// inside the node, relative to it. The paths of all the inodes are kept in one list, each
// inode a run of it, so that a node's share is two blocks however many inodes it holds. The
// paths are views into a copy of the record owned by the caller.
template <Size S>
struct HardlinkInfo {
  struct Inode {
    S size{};
    std::size_t first = 0;  // its paths are paths[first, last)
    std::size_t last = 0;
  };
  std::vector<Inode> inodes;
  std::vector<std::string_view> paths;

  bool empty() const { return inodes.empty(); }
  // Adds an inode with the paths given; one with fewer than two cannot change any size and is
  // left out.
  template <class Paths>
  void add(S size, const Paths& links) {
    const std::size_t first = paths.size();
    for (std::string_view path : links) paths.push_back(path);
    close_inode(size, first);
  }
  // Appends the inodes of `other` after these.
  void append(const HardlinkInfo& other) {
    const std::size_t offset = paths.size();
    paths.insert(paths.end(), other.paths.begin(), other.paths.end());
    for (Inode inode : other.inodes) {
      inode.first += offset;
      inode.last += offset;
      inodes.push_back(inode);
    }
  }
  // Ends the inode whose paths were appended since `first`: kept with two paths or more,
  // otherwise its paths are taken off again.
  void close_inode(S size, std::size_t first) {
    if (paths.size() - first >= 2) {
      inodes.push_back(Inode{.size = size, .first = first, .last = paths.size()});
    } else {
      paths.resize(first);
    }
  }
};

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
