#pragma once
// deduplicate: the shared-size subtraction offered by both hardlinks handlers.
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data_tree.hpp"
#include "hardlink/aware.hpp"
#include "hardlink/dedup_tree.hpp"
#include "hardlink/ignorant.hpp"
#include "util/os_string_display.hpp"

namespace vorn {

// Lowers the tree's sizes so that every recorded inode counts once in each node holding several
// of its links. The record is only read and stays intact for the summary and the JSON details.
template <Size S>
void deduplicate(const Aware<S>& handler, DataTree<OsStringDisplay, S>& tree) {
  // The walk borrows the record's own paths: the record is not changed while it runs, so
  // nothing needs copying. An inode met under fewer than two paths cannot change any size,
  // so it is left out. A path met twice is one link met twice, not two links: repeats are
  // collapsed, otherwise a leaf would lose its own size.
  // The record is read in pieces of shards at once, each into a list of its own: read
  // alone, its scattered entries took a few milliseconds.
  const HardlinkList<S>& list = handler.list();
  constexpr std::size_t kShardsPerPiece = 64;
  const std::size_t pieces = (list.shard_count() + kShardsPerPiece - 1) / kShardsPerPiece;
  std::vector<HardlinkInfo<S>> parts(pieces);
  tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t p) {
    HardlinkInfo<S>& part = parts[p];
    const std::size_t last = std::min(list.shard_count(), (p + 1) * kShardsPerPiece);
    list.for_each_in_shards(p * kShardsPerPiece, last, [&](const InodeKey&, const Value<S>& value) {
      if (value.paths.size() < 2) return;
      const std::size_t first = part.paths.size();
      part.paths.insert(part.paths.end(), value.paths.begin(), value.paths.end());
      const auto begin = part.paths.begin() + static_cast<std::ptrdiff_t>(first);
      std::sort(begin, part.paths.end());
      part.paths.erase(std::unique(begin, part.paths.end()), part.paths.end());
      part.close_inode(value.size, first);
    });
  });
  HardlinkInfo<S> info;
  for (const HardlinkInfo<S>& part : parts) info.append(part);
  par_deduplicate_hardlinks(tree, info);
}

// A run that counts every link leaves the tree as it is.
template <class Name, Size S>
void deduplicate(const Ignorant&, DataTree<Name, S>&) {}

}  // namespace vorn
