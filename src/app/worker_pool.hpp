#pragma once
// The process-wide worker pool, configured at most once, before any parallel work.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class WorkerPool {
 public:
  // Large worker stacks always; exactly `threads` workers when given, else the pool's default
  // of one worker per processor. Prints "warning: Failed to set thread limit to N" and goes
  // on with the default when the limit cannot be set.
  explicit WorkerPool(std::optional<std::size_t> threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `work` inside the pool, on the calling thread.
  void run(const std::function<void()>& work);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vorn
