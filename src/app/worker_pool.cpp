#include "app/worker_pool.hpp"
#include "util/fd_write.hpp"

#include <fmt/format.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include "app/large_stack.hpp"

namespace vorn {

struct WorkerPool::State {
  tbb::global_control stack{tbb::global_control::thread_stack_size, kLargeStackBytes};
  std::optional<tbb::global_control> limit;
  std::optional<tbb::task_arena> arena;
};

WorkerPool::WorkerPool(std::optional<std::size_t> threads) : state_(std::make_unique<State>()) {
  if (!threads) return;
  const auto n = *threads;
  // An arena of n slots gives exactly n workers (the caller included), also above the number
  // of processors; the global limit keeps nested work inside it.
  state_->limit.emplace(tbb::global_control::max_allowed_parallelism, n);
  const auto granted =
      tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  if (granted != n || n > static_cast<std::size_t>(INT32_MAX)) {
    state_->limit.reset();
    write_all(2, fmt::format("warning: Failed to set thread limit to {}\n", n));
    return;
  }
  state_->arena.emplace(static_cast<int>(n));
}

WorkerPool::~WorkerPool() = default;

void WorkerPool::run(const std::function<void()>& work) {
  if (state_->arena) {
    state_->arena->execute(work);
  } else {
    work();
  }
}

}  // namespace vorn
