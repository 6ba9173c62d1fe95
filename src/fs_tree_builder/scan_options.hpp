#pragma once
// ScanOptions: everything that shapes how the paths are measured, resolved once from the
// command line and handed down whole, from the driver to the lister.
#include <cstdint>
#include <limits>
#include <memory>

#include "args/quantity.hpp"
#include "fs_tree_builder/entry_filter.hpp"

namespace vorn {

struct ScanOptions {
  Quantity quantity = Quantity::BlockSize;
  bool deduplicate_hardlinks = false;
  // Directories on another device than their path argument are not listed.
  bool one_file_system = false;
  // Levels that appear as nodes, a path argument being level 1; the largest value means no
  // limit. Deeper entries are still measured into their ancestors.
  std::uint64_t max_depth = std::numeric_limits<std::uint64_t>::max();
  // Nodes below this share of the total are left out of the product; 0 keeps every node.
  float min_ratio = 0.0f;
  // Nodes smaller than this, in the quantity's unit, are left out; 0 keeps every node.
  std::uint64_t min_size = 0;
  // At most this many nodes, the largest, are kept, the root among them; 0 for no limit.
  std::uint64_t max_rows = 0;
  bool no_sort = false;
  bool silent_errors = false;
  bool progress = false;
  // What the scan leaves out; null when nothing is.
  std::shared_ptr<const fs_scan::EntryFilter> filter;
};

}  // namespace vorn
