#include "app/run_scan.hpp"

#include <chrono>
#include <cstdlib>
#include <type_traits>
#include <variant>

#include "app/export_scan.hpp"
#include "app/sub_types.hpp"
#include "reporter/error_callbacks.hpp"

namespace vorn {
namespace {

template <class F>
decltype(auto) with_size_getter(Quantity q, F&& f) {
  switch (q) {  // no default: -Wswitch reports a new enumerator
    case Quantity::ApparentSize:
      return f(GetApparentSize{});
    case Quantity::BlockSize:
      return f(GetBlockSize{});
    case Quantity::BlockCount:
      return f(GetBlockCount{});
    case Quantity::ItemCount:
      return f(GetItemCount{});
  }
  std::abort();
}

template <Size S, class F>
decltype(auto) with_hardlinks(const ScanOptions& options, F&& f) {
  if (options.deduplicate_hardlinks) return f(Aware<S>{});
  return f(Ignorant{});
}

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
