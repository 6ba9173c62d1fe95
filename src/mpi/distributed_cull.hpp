#pragma once
// Culling while scanning across ranks (tree_builder/cull_while_scanning.hpp).
//
// The test that drops a finished subtree compares it with the total met so far, and any
// lower bound of the final total keeps the drop one the final cull makes too. A rank knows
// its own running part exactly and hears from rank 0, every few tens of milliseconds, the
// sum of every rank's last reported part (mpi/engine.hpp); the larger of the two is a lower
// bound of the whole tree's total, since parts only grow. Each entry is counted once, by the
// rank whose finished directory holds it, or by the rank that built it as a unit's entry, so
// the parts add up to the total. Both numbers saturate instead of wrapping; a tree whose
// total passes 2^64 is found out afterwards (exact_for) and built again without culling.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

#include "tree_builder/cull_while_scanning.hpp"
#include "util/size.hpp"

namespace vorn::mpi {

template <Size S>
class DistributedCull {
 public:
  static constexpr bool kCulls = true;

  // The same min_ratio the final cull uses; 0 drops nothing (when other limits cull).
  explicit DistributedCull(float min_ratio) : min_ratio_(min_ratio) {}
  DistributedCull(const DistributedCull&) = delete;
  DistributedCull& operator=(const DistributedCull&) = delete;

  // Whether a finished subtree of this size can no longer be shown.
  bool drops(S size) const { return threshold() > size.as_f32(); }

  // Adds sizes met for the first time on this rank.
  void add(S amount) { add_saturating(met_, amount.get()); }

  // This rank's part so far.
  std::uint64_t met() const { return met_.load(std::memory_order_relaxed); }
  // The sum of all parts rank 0 last heard of; it only ever grows.
  void hear(std::uint64_t total) {
    std::uint64_t before = heard_.load(std::memory_order_relaxed);
    while (before < total &&
           !heard_.compare_exchange_weak(before, total, std::memory_order_relaxed)) {
    }
  }

  // Whether every drop on every rank is one the final cull of a tree of this total makes
  // too, given the saturating sum of all ranks' final parts.
  bool exact_for(S total, std::uint64_t all_parts) const {
    return !(min_ratio_ * S{all_parts}.as_f32() > min_ratio_ * total.as_f32());
  }

 private:
  float threshold() const {
    const std::uint64_t known =
        std::max(met_.load(std::memory_order_relaxed), heard_.load(std::memory_order_relaxed));
    return min_ratio_ * S{known}.as_f32();
  }

  float min_ratio_;
  std::atomic<std::uint64_t> met_{0};
  std::atomic<std::uint64_t> heard_{0};
};

}  // namespace vorn::mpi
