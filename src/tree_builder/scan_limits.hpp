#pragma once
// Culling while scanning by a size threshold and a row limit, beside the ratio.
//
// Both limits judge a finished subtree by its own size, which is final once it is finished,
// so a drop is one the limits make after the scan as well:
// - --min-size drops what is smaller than the threshold.
// - -n N keeps the N largest nodes. A finished node smaller than N - 1 nodes already met (the
//   root, which is never met here, takes the Nth row and is at least as large as any node) has
//   N nodes ranking before it, so it is not among the N largest; and should one of those be
//   left out by another limit, which all keep the larger of two nodes if they keep the
//   smaller, the node goes as well. So the N - 1 largest sizes met so far are kept, and a
//   finished node below the smallest of them is dropped. Every node is offered once, when it
//   is finished, and only a node of the final tree is offered: with several path arguments the
//   last level each scan builds is cut off by the join, so it is not counted.
// A row limit takes a lock per node that beats the smallest kept size, which after the first
// few thousand nodes is rare.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "util/size.hpp"

namespace vorn {

// The largest sizes met so far, at most `capacity` of them, shared by threads.
class LargestSizes {
 public:
  explicit LargestSizes(std::uint64_t capacity)
      : capacity_(capacity),
        floor_(capacity == 0 ? std::numeric_limits<std::uint64_t>::max() : 0) {}

  // Keeps `size` if it is among the largest met.
  void offer(std::uint64_t size) {
    if (capacity_ == 0 || size <= floor_.load(std::memory_order_relaxed)) return;
    const std::lock_guard lock(mutex_);
    heap_.push_back(size);
    std::push_heap(heap_.begin(), heap_.end(), std::greater<>{});
    if (heap_.size() > capacity_) {
      std::pop_heap(heap_.begin(), heap_.end(), std::greater<>{});
      heap_.pop_back();
    }
    if (heap_.size() == capacity_) floor_.store(heap_.front(), std::memory_order_relaxed);
  }

  // Whether `capacity` sizes larger than `size` were met.
  bool below_all(std::uint64_t size) const { return size < floor_.load(std::memory_order_relaxed); }

 private:
  std::uint64_t capacity_;
  std::mutex mutex_;
  std::vector<std::uint64_t> heap_;  // a min-heap: the smallest kept size first
  std::atomic<std::uint64_t> floor_;
};

// The limits a scan culls by besides the ratio.
struct ScanLimits {
  std::uint64_t min_size = 0;  // 0: none
  std::uint64_t max_rows = 0;  // 0: none
  // The levels below a scan's root that the join of several paths cuts off: 1 with several
  // path arguments, else 0.
  std::uint64_t cut_levels = 0;
};

// A culler (tree_builder/cull_while_scanning.hpp or mpi/distributed_cull.hpp) that drops what
// the limits drop as well.
template <class Base, Size S>
class WithLimits : public Base {
 public:
  template <class... A>
  explicit WithLimits(const ScanLimits& limits, A&&... base)
      : Base(std::forward<A>(base)...),
        min_size_(limits.min_size),
        cut_levels_(limits.cut_levels),
        rows_(limits.max_rows > 0 ? std::make_unique<LargestSizes>(limits.max_rows - 1) : nullptr) {
  }

  // Whether a finished subtree of this size can no longer be shown.
  bool drops(S size) const {
    return size.get() < min_size_ || (rows_ && rows_->below_all(size.get())) || Base::drops(size);
  }

  // A finished node of `levels` levels (its own among them); called once per node.
  void count_row(S size, std::uint64_t levels) {
    if (rows_ && levels > cut_levels_) rows_->offer(size.get());
  }

 private:
  std::uint64_t min_size_;
  std::uint64_t cut_levels_;
  std::unique_ptr<LargestSizes> rows_;
};

}  // namespace vorn
