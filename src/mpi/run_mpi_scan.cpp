/*
 * Turns the run's options into one concrete pipeline type and runs it on this rank. Each choice is
 * made by a function that calls back with a value whose type fixes one template argument, so the
 * callbacks nest until the type is complete. The output mode is looked at first: the ncdu export
 * needs only a reporter, while the other modes also pick a size getter and a hardlink handler. The
 * pipeline's result travels back unchanged through the callbacks.
 */
#include "mpi/run_mpi_scan.hpp"

#include <unistd.h>

#include <chrono>
#include <type_traits>
#include <variant>

#include "app/run_choices.hpp"
#include "mpi/collective.hpp"
#include "mpi/forwarding.hpp"
#include "mpi/mpi_export_scan.hpp"
#include "mpi/mpi_sub_types.hpp"
#include "reporter/error_callbacks.hpp"
#include "util/fd_write.hpp"

namespace vorn::mpi {
namespace {

// Both reporter types are passed to `f`, so it must compile for each and return the same type.
template <Size S, class F>
Expected<void, RuntimeError> with_reporter(const ScanOptions& options, F&& f) {
  const bool first = world_rank() == 0;
  // Silence is tested before the rank, so a silent run neither prints errors nor forwards them.
  const ErrorCallback report_error = options.silent_errors ? ignore_error_report
                                     : first               ? print_error_report
                                                           : forward_error_report;
  if (!options.progress) return f(PlainReporter{report_error});
  auto reporter = ProgressReporter<S>::create(first ? print_summed_progress<S> : keep_progress<S>,
                                              std::chrono::milliseconds(100), report_error);
  if (!reporter) {
    // The other ranks are about to wait for this one in the engine's first collective step:
    // the run cannot go on, nor end in step.
    const RuntimeError error{OtherFailure{reporter.error()}};
    // Written here because the abort leaves no result for the caller to report.
    write_all(STDERR_FILENO, "[error] " + to_string(error) + "\n");
    abort_all(exit_status(error));
  }
  return f(std::move(*reporter));
}

Expected<void, RuntimeError> run_tree_scan(std::vector<std::string> files,
                                           const ScanOptions& options, const TreeOutput& output,
                                           bool stats) {
  return with_size_getter(options.quantity, [&]<class Getter>(Getter getter) {
    using S = typename Getter::Size;
    // `S` comes from the getter, so sizes, link records and progress totals share one unit.
    return with_hardlinks<S>(options, [&]<class Handler>(Handler handler) {
      return with_reporter<S>(options, [&]<class Report>(Report reporter) {
        // `files` is captured by reference and moved out here, so this callback must run only
        // once.
        return MpiSub<S, Getter, Handler, Report>{.files = std::move(files),
                                                  .output = output,
                                                  .options = options,
                                                  .size_getter = getter,
                                                  .hardlinks_handler = std::move(handler),
                                                  .reporter = std::move(reporter),
                                                  .stats = stats}
            .run();
      });
    });
  });
}

}  // namespace

Expected<void, RuntimeError> run_mpi_scan(std::vector<std::string> files,
                                          const ScanOptions& options, const OutputMode& output,
                                          bool stats) {
  return std::visit(
      [&]<class Mode>(const Mode& mode) -> Expected<void, RuntimeError> {
        if constexpr (std::is_same_v<Mode, NcduOutput>) {
          // The export measures with GetBlockSize and ignores hardlinks, so `Bytes` is fixed and
          // `options.quantity` is not consulted.
          return with_reporter<Bytes>(options, [&]<class Report>(Report reporter) {
            return MpiExportScan<Report>{.files = std::move(files),
                                         .options = options,
                                         .reporter = std::move(reporter),
                                         .stats = stats}
                .run();
          });
        } else {
          return run_tree_scan(std::move(files), options, TreeOutput{mode}, stats);
        }
      },
      output);
}

}  // namespace vorn::mpi
