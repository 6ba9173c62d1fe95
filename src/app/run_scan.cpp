/*
 * Turns run-time options into template arguments, so the scan itself runs with fixed types. The
 * output mode is settled first: an export goes straight to its own scan, while the other modes
 * pass through nested generic lambdas that fix the getter, then the hardlinks handler, then the
 * reporter, and run the matching Sub. Errors come back as the returned Expected.
 */
#include "app/run_scan.hpp"

#include <chrono>
#include <type_traits>
#include <variant>

#include "app/export_scan.hpp"
#include "app/run_choices.hpp"
#include "app/sub_types.hpp"
#include "reporter/error_callbacks.hpp"

namespace vorn {
namespace {

// Calls `f` at most once, with the reporter moved into it. `f` is compiled for both reporter
// types, and if the progress reporter cannot be created the run ends before any scanning.
template <Size S, class F>
Expected<void, RuntimeError> with_reporter(const ScanOptions& options, F&& f) {
  const ErrorCallback report_error =
      options.silent_errors ? ignore_error_report : print_error_report;
  if (!options.progress) return f(PlainReporter{report_error});
  auto reporter =
      ProgressReporter<S>::create(print_progress<S>, std::chrono::milliseconds(100), report_error);
  if (!reporter) return unexpected(RuntimeError{OtherFailure{reporter.error()}});
  return f(std::move(*reporter));
}

Expected<void, RuntimeError> run_tree_scan(std::vector<std::string> files,
                                           const ScanOptions& options, const TreeOutput& output) {
  return with_size_getter(options.quantity, [&]<class Getter>(Getter getter) {
    using S = typename Getter::Size;
    return with_hardlinks<S>(options, [&]<class Handler>(Handler handler) {
      return with_reporter<S>(options, [&]<class Report>(Report reporter) {
        // The captured `files` can be moved because only one branch of with_reporter calls this
        // lambda.
        return Sub<S, Getter, Handler, Report>{.files = std::move(files),
                                               .output = output,
                                               .options = options,
                                               .size_getter = getter,
                                               .hardlinks_handler = std::move(handler),
                                               .reporter = std::move(reporter)}
            .run();
      });
    });
  });
}

}  // namespace

Expected<void, RuntimeError> run_scan(std::vector<std::string> files, const ScanOptions& options,
                                      const OutputMode& output) {
  return std::visit(
      [&]<class Mode>(const Mode& mode) {
        if constexpr (std::is_same_v<Mode, NcduOutput>) {
          // Progress is reported in Bytes here, whatever options.quantity says.
          return with_reporter<Bytes>(options, [&]<class Report>(Report reporter) {
            return ExportScan<Report>{
                .files = std::move(files), .options = options, .reporter = std::move(reporter)}
                .run();
          });
        } else {
          return run_tree_scan(std::move(files), options, TreeOutput{mode});
        }
      },
      output);
}

}  // namespace vorn
