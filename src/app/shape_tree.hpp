#pragma once
// The steps between measuring a tree and writing it: cull by ratio, sort, then subtract the
// hardlink-shared sizes. A scan and a read export go through the same ones, so a chart of an
// export is the chart of a scan of the same entries.
#include "data_tree.hpp"
#include "data_tree/retain.hpp"
#include "data_tree/sort.hpp"
#include "fs_tree_builder/scan_options.hpp"
#include "hardlink/subroutines.hpp"
#include "util/os_string_display.hpp"

namespace vorn {

// Culling and sorting see the sizes from before deduplication, which then changes sizes only.
template <Size S, class HardlinksHandler>
void shape_tree(DataTree<OsStringDisplay, S>& tree, const HardlinksHandler& handler,
                const ScanOptions& options) {
  if (options.min_ratio > 0.0f) par_cull_insignificant_data(tree, options.min_ratio);
  if (!options.no_sort) par_sort_by(tree, LargerSizeFirst{});
  HardlinkSubroutines<HardlinksHandler>::deduplicate(handler, tree);
}

}  // namespace vorn
