#include "app.hpp"

#include <malloc.h>
#include <unistd.h>

#include <new>
#include <optional>
#include <stdexcept>

#include "app/disk_probe.hpp"
#include "app/json_input.hpp"
#include "app/large_stack.hpp"
#include "app/ncdu_input.hpp"
#include "app/overlapping_paths.hpp"
#include "app/run_options.hpp"
#include "app/run_scan.hpp"
#include "app/worker_pool.hpp"
#include "util/fd_write.hpp"

namespace vorn {
namespace {

// The pool size --threads asks for; nothing means the pool's own default.
std::optional<std::size_t> requested_threads(const Args& args) {
  switch (args.threads.kind) {
    case Threads::Auto:
      if (should_limit_to_one_thread(args.files)) {
        write_all(STDERR_FILENO,
                  "warning: HDD detected, the thread limit will be set to 1\n"
                  "hint: You can pass --threads=max disable this behavior\n");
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

// Runs `work` and turns a failed allocation into a run-ending error: a hostile width or a
// document with enormous names can ask for more memory than there is, and that must end
// with a message, not an abort.
template <class F>
Expected<void, RuntimeError> without_allocation_failure(F&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return unexpected(RuntimeError{OtherFailure{"Out of memory"}});
}

}  // namespace

Expected<void, RuntimeError> App::run() && {
  Expected<void, RuntimeError> result;
  if (args_.json_input) {
    if (!args_.files.empty()) return unexpected(RuntimeError{JsonInputArgConflict{}});
    const ChartOutput chart = chart_output(args_);
    // The document is read on one thread and rebuilt into a tree by the workers. With a heap
    // per thread the workers could not reuse what the reader's records free, and the run
    // would hold the tree twice; one shared heap, set before any other thread starts, keeps
    // it once (the workers allocate little else here, so they hardly contend for it).
    mallopt(M_ARENA_MAX, 1);
    run_with_large_stack([&] {
      WorkerPool pool(std::nullopt);
      pool.run([&] { result = without_allocation_failure([&] { return run_json_input(chart); }); });
    });
    return result;
  }

  if (args_.ncdu_input) {
    if (!args_.files.empty()) {
      return unexpected(RuntimeError{JsonInputArgConflict{.option = "--ncdu-input"}});
    }
    const ChartOutput chart = chart_output(args_);
    const ScanOptions options = scan_options(args_);
    // The export is read on one thread into the tree; the passes after it recurse along
    // branching chains, as a scan's do.
    run_with_large_stack([&] {
      WorkerPool pool(std::nullopt);
      pool.run([&] {
        result = without_allocation_failure([&] { return run_ncdu_input(options, chart); });
      });
    });
    return result;
  }

  // Large blocks (the listing of a big directory, its children's slots) come from their own
  // mappings and go back to the system when freed. With the default, glibc raises this
  // threshold after the first such block is freed, and every worker's heap then keeps the
  // largest listing it ever held: on the 1M-entry tree that was a third of the chart run's
  // peak (30 MiB against 20 MiB), at no measurable cost in time.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  const OutputMode output = output_mode(args_);
  const ScanOptions options = scan_options(args_);
  const auto threads = requested_threads(args_);
  run_with_large_stack([&] {
    WorkerPool pool(threads);
    if (options.deduplicate_hardlinks && args_.files.size() >= 2) {
      remove_overlapping_paths(args_.files);
    }
    pool.run([&] {
      result = without_allocation_failure(
          [&] { return run_scan(std::move(args_.files), options, output); });
    });
  });
  return result;
}

}  // namespace vorn
