#pragma once
// The choices a scanning run makes once, by type: the size getter from --quantity and the
// hardlinks handler from --deduplicate-hardlinks. Each calls `f` with the chosen value, so
// the innermost call of a chain of them is concrete.
#include <cstdlib>

#include "args/quantity.hpp"
#include "fs_tree_builder/get_size.hpp"
#include "fs_tree_builder/scan_options.hpp"
#include "hardlink/aware.hpp"
#include "hardlink/ignorant.hpp"

namespace vorn {

template <class F>
decltype(auto) with_size_getter(Quantity q, F&& f) {
  switch (q) {  // no default: -Wswitch reports a new enumerator
    case Quantity::ApparentSize:
      return f(GetApparentSize{});
    case Quantity::BlockSize:
      return f(GetBlockSize{});
    case Quantity::BlockCount:
      return f(GetBlockCount{});
    case Quantity::ItemCount:
      return f(GetItemCount{});
  }
  std::abort();
}

template <Size S, class F>
decltype(auto) with_hardlinks(const ScanOptions& options, F&& f) {
  if (options.deduplicate_hardlinks) return f(Aware<S>{});
  return f(Ignorant{});
}

}  // namespace vorn
