#pragma once
// The steps between measuring a tree and writing it: cull by ratio and size, sort, keep the
// largest rows, then subtract the hardlink-shared sizes. A scan and a read export go through the
// same ones, so a chart of an export is the chart of a scan of the same entries.
#include "data_tree.hpp"
#include "data_tree/keep_largest.hpp"
#include "data_tree/retain.hpp"
#include "data_tree/sort.hpp"
#include "fs_tree_builder/scan_options.hpp"
#include "hardlink/subroutines.hpp"
#include "util/os_string_display.hpp"

namespace vorn {

// The limits on what is shown: the ratio, the size threshold, then, after the sort that breaks
// its ties, the row limit.
template <class Name, Size S>
void limit_tree(DataTree<Name, S>& tree, const ScanOptions& options) {
  if (options.min_ratio > 0.0f) par_cull_insignificant_data(tree, options.min_ratio);
  if (options.min_size > 0) par_cull_smaller_than(tree, options.min_size);
  if (!options.no_sort) par_sort_by(tree, LargerSizeFirst{});
  if (options.max_rows > 0) keep_largest(tree, options.max_rows);
}

// Culling and sorting see the sizes from before deduplication, which then changes sizes only.
template <Size S, class HardlinksHandler>
void shape_tree(DataTree<OsStringDisplay, S>& tree, const HardlinksHandler& handler,
                const ScanOptions& options) {
  limit_tree(tree, options);
  HardlinkSubroutines<HardlinksHandler>::deduplicate(handler, tree);
}

}  // namespace vorn
