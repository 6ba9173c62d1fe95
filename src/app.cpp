#include "app.hpp"

#include <malloc.h>

#include "app/large_stack.hpp"
#include "app/overlapping_paths.hpp"
#include "app/run_options.hpp"
#include "app/run_scan.hpp"
#include "app/run_steps.hpp"
#include "app/worker_pool.hpp"

namespace vorn {

Expected<void, RuntimeError> App::run() && {
  if (reads_input(args_)) return run_input(args_);

  Expected<void, RuntimeError> result;
  // Large blocks (the listing of a big directory, its children's slots) come from their own
  // mappings and go back to the system when freed. With the default, glibc raises this
  // threshold after the first such block is freed, and every worker's heap then keeps the
  // largest listing it ever held: on the 1M-entry tree that was a third of the chart run's
  // peak (30 MiB against 20 MiB), at no measurable cost in time.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  const OutputMode output = output_mode(args_);
  const ScanOptions options = scan_options(args_);
  const auto threads = requested_threads(args_, true);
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
