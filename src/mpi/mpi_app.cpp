#include "mpi/mpi_app.hpp"

#include <fmt/format.h>
#include <malloc.h>
#include <sched.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include "app/large_stack.hpp"
#include "app/overlapping_paths.hpp"
#include "app/run_options.hpp"
#include "app/run_steps.hpp"
#include "app/worker_pool.hpp"
#include "mpi/collective.hpp"
#include "mpi/run_mpi_scan.hpp"
#include "util/fd_write.hpp"

namespace vorn::mpi {
namespace {

// mpirun binds each rank of a job of one or two ranks to one core unless told otherwise,
// which leaves a pool of threads one processor to share; rank 0 says so once.
void warn_of_one_processor(const Args& args) {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return;
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  const bool one_thread = args.threads.kind == Threads::Fixed && args.threads.count == 1;
  if (CPU_COUNT(&set) != 1 || online <= 1 || one_thread) return;
  write_all(STDERR_FILENO, fmt::format("warning: rank 0 may run on 1 of the {} processors (mpirun "
                                       "binds small jobs to cores); pass --bind-to none\n",
                                       online));
}

}  // namespace

Expected<void, RuntimeError> MpiApp::run() && {
  const bool first = world_rank() == 0;
  if (reads_input(args_)) {
    // Nothing to spread: rank 0 reads standard input and draws it as one process does.
    if (!first) return {};
    return run_input(args_);
  }

  Expected<void, RuntimeError> result;
  // As in vorn: large blocks go back to the system when freed (app.cpp).
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  const OutputMode output = output_mode(args_);
  const ScanOptions options = scan_options(args_);
  if (first) warn_of_one_processor(args_);
  // Each rank probes its own disks; only rank 0 says so, as one process would.
  const auto threads = requested_threads(args_, first);
  run_with_large_stack([&] {
    WorkerPool pool(threads);
    if (options.deduplicate_hardlinks && args_.files.size() >= 2) {
      remove_overlapping_paths(args_.files);
    }
    pool.run([&] {
      // Always inside an arena, even the pool's default one: a waiting task is suspended
      // (mpi/frontier.hpp), and the engine hands units to this arena.
      tbb::task_arena arena(tbb::task_arena::attach{});
      arena.execute([&] {
        result = without_allocation_failure(
            [&] { return run_mpi_scan(std::move(args_.files), options, output, stats_); });
      });
    });
  });
  return result;
}

}  // namespace vorn::mpi
