#include "app/run_steps.hpp"

#include <malloc.h>
#include <unistd.h>

#include <limits>

#include "app/disk_probe.hpp"
#include "app/json_input.hpp"
#include "app/large_stack.hpp"
#include "app/ncdu_input.hpp"
#include "app/run_options.hpp"
#include "app/worker_pool.hpp"
#include "util/fd_write.hpp"

namespace vorn {

std::optional<std::size_t> requested_threads(const Args& args, bool warn) {
  switch (args.threads.kind) {
    case Threads::Auto:
      if (should_limit_to_one_thread(args.files)) {
        if (warn) {
          write_all(STDERR_FILENO,
                    "warning: HDD detected, the thread limit will be set to 1\n"
                    "hint: You can pass --threads=max disable this behavior\n");
        }
        return 1;
      }
      return std::nullopt;
    case Threads::Max:
      return std::nullopt;
    case Threads::Fixed:
      return args.threads.count;
  }
  return std::nullopt;
}

Expected<void, RuntimeError> run_input(const Args& args) {
  Expected<void, RuntimeError> result;
  if (args.json_input) {
    if (!args.files.empty()) return unexpected(RuntimeError{JsonInputArgConflict{}});
    const DrawnOutput output = drawn_output(args);
    const DocumentLimits limits{.max_depth = args.max_depth_given
                                                 ? args.max_depth.limit()
                                                 : std::numeric_limits<std::uint64_t>::max(),
                                .min_ratio = args.min_ratio_given ? args.min_ratio.value() : 0.0f,
                                .min_size = args.min_size,
                                .max_rows = args.max_rows.value_or(0)};
    // The document is read on one thread and rebuilt into a tree by the workers. With a heap
    // per thread the workers could not reuse what the reader's records free, and the run
    // would hold the tree twice; one shared heap, set before any other thread starts, keeps
    // it once (the workers allocate little else here, so they hardly contend for it).
    mallopt(M_ARENA_MAX, 1);
    run_with_large_stack([&] {
      WorkerPool pool(std::nullopt);
      pool.run([&] {
        result = without_allocation_failure([&] { return run_json_input(output, limits); });
      });
    });
    return result;
  }
  if (!args.files.empty()) {
    return unexpected(RuntimeError{JsonInputArgConflict{.option = "--ncdu-input"}});
  }
  const DrawnOutput output = drawn_output(args);
  const ScanOptions options = scan_options(args);
  // The export is read on one thread into the tree; the passes after it recurse along
  // branching chains, as a scan's do.
  run_with_large_stack([&] {
    WorkerPool pool(std::nullopt);
    pool.run([&] {
      result = without_allocation_failure([&] { return run_ncdu_input(options, output); });
    });
  });
  return result;
}

}  // namespace vorn
