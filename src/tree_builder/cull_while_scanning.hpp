#pragma once
// Culling while scanning.
//
// The final cull removes every node below min_ratio of the root's size, the test being
// `min_ratio * f32(total) > f32(size)`. That test only ever turns from false to true as the
// total grows: both the conversion to a float and the product with a fixed ratio are
// monotonic. So a finished subtree that fails it against the total met so far, which is a
// part of the final total, fails it against the final total as well, and the final cull
// removes it (or an ancestor). The builder drops such a subtree the moment it is finished,
// its size staying in its parent's, and the final cull still runs over what is left: the
// product is the same as culling after the scan, but memory follows the chart, not the disk.
// On the 1M-entry tree about a hundred nodes are left when the scan ends, of a million; the
// default chart's peak fell from 83 MiB to 31 MiB by this alone (to 18 MiB with the mapped
// blocks of app.cpp and the smaller nodes).
//
// The total met so far grows by one addition per finished directory (its own size and those
// of its children that are not directories being built), never one per entry, so the shared
// counter sees some 80,000 additions on that tree. It saturates instead of wrapping. A tree
// whose real total passes 2^64 (sparse files' apparent sizes can) ends with a wrapped root
// that may be smaller than totals already used; exact_for() tells the caller so, and the
// caller then builds the tree again without culling.
#include <atomic>
#include <cstdint>
#include <limits>

#include "util/size.hpp"

namespace vorn {

// Adds `amount` to a running total shared by threads, stopping at 2^64 - 1 instead of
// wrapping.
inline void add_saturating(std::atomic<std::uint64_t>& total, std::uint64_t amount) {
  std::uint64_t seen = total.load(std::memory_order_relaxed);
  std::uint64_t sum = 0;
  do {
    if (__builtin_add_overflow(seen, amount, &sum)) sum = std::numeric_limits<std::uint64_t>::max();
  } while (!total.compare_exchange_weak(seen, sum, std::memory_order_relaxed));
}

// The builder's default: every node is kept, nothing is counted.
struct KeepEveryNode {
  static constexpr bool kCulls = false;
};

template <Size S>
class CullWhileScanning {
 public:
  static constexpr bool kCulls = true;

  // The same min_ratio the final cull uses; 0 drops nothing (when other limits cull,
  // tree_builder/scan_limits.hpp).
  explicit CullWhileScanning(float min_ratio) : min_ratio_(min_ratio) {}
  CullWhileScanning(const CullWhileScanning&) = delete;
  CullWhileScanning& operator=(const CullWhileScanning&) = delete;

  // Whether a finished subtree of this size can no longer be shown.
  bool drops(S size) const { return threshold() > size.as_f32(); }

  // Adds sizes met for the first time: each entry is added once, by one finished directory.
  void add(S amount) { add_saturating(met_, amount.get()); }

  // Whether every drop so far is one the final cull of a tree of this total makes too. False
  // only when the sum has wrapped.
  bool exact_for(S total) const { return !(threshold() > min_ratio_ * total.as_f32()); }

 private:
  float threshold() const { return min_ratio_ * S{met_.load(std::memory_order_relaxed)}.as_f32(); }

  float min_ratio_;
  std::atomic<std::uint64_t> met_{0};
};

}  // namespace vorn
