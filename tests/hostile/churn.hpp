#pragma once
// Churn: a thread that keeps changing a directory while something else scans it.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace vorn::test {

class Churn {
 public:
  // Fills `root` (an existing empty directory) with a few dozen slots and starts changing
  // them: files, directories and symbolic links are created, removed, renamed over one
  // another and exchanged in place, so an entry can vanish or change kind between the
  // scanner's listing and its status call.
  Churn(const std::string& root, std::uint32_t seed);
  // Stops the thread; what is left of the tree stays.
  ~Churn();
  Churn(const Churn&) = delete;
  Churn& operator=(const Churn&) = delete;

  // Changes made so far.
  std::uint64_t changes() const { return changes_.load(std::memory_order_relaxed); }

 private:
  void run(std::uint32_t seed);

  int root_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> changes_{0};
  std::thread thread_;
};

}  // namespace vorn::test
