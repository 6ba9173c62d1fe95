#pragma once
// deduplicate: the shared-size subtraction offered by both hardlinks handlers.
#include <algorithm>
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
  HardlinkInfo<S> info;
  handler.list().for_each([&](const InodeKey&, const Value<S>& value) {
    if (value.paths.size() < 2) return;
    std::vector<std::string_view> paths(value.paths.begin(), value.paths.end());
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    if (paths.size() >= 2) info.push_back(SharedLinks<S>{value.size, std::move(paths)});
  });
  par_deduplicate_hardlinks(tree, info);
}

// A run that counts every link leaves the tree as it is.
template <class Name, Size S>
void deduplicate(const Ignorant&, DataTree<Name, S>&) {}

}  // namespace vorn
