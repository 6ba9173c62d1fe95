#include "app/run_scan.hpp"

#include <chrono>
#include <cstdlib>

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
  }
  std::abort();
}

template <Size S, class F>
decltype(auto) with_hardlinks(const Args& args, F&& f) {
  if (args.deduplicate_hardlinks) return f(Aware<S>{});
  return f(Ignorant{});
}

template <Size S, class F>
Expected<void, RuntimeError> with_reporter(const Args& args, F&& f) {
  const ErrorCallback report_error = args.silent_errors ? ignore_error_report : print_error_report;
  if (!args.progress) return f(PlainReporter{report_error});
  auto reporter =
      ProgressReporter<S>::create(print_progress<S>, std::chrono::milliseconds(100), report_error);
  if (!reporter) return unexpected(RuntimeError{OtherFailure{reporter.error()}});
  return f(std::move(*reporter));
}

template <Size S>
typename S::Format format_of(const Args& args) {
  if constexpr (std::is_same_v<S, Bytes>) {
    return args.bytes_format;
  } else {
    return PlainFormat{};
  }
}

}  // namespace

Expected<void, RuntimeError> run_scan(Args args, ColumnWidthDistribution distribution,
                                      bool escape_control_characters) {
  std::optional<JsonOutputParam> json_output;
  if (args.json_output) {
    json_output = JsonOutputParam{!args.omit_json_shared_details, !args.omit_json_shared_summary};
  }
  return with_size_getter(args.quantity, [&]<class Getter>(Getter getter) {
    using S = typename Getter::Size;
    return with_hardlinks<S>(args, [&]<class Handler>(Handler handler) {
      return with_reporter<S>(args, [&]<class Report>(Report reporter) {
        return Sub<S, Getter, Handler, Report>{
            std::move(args.files),
            json_output,
            format_of<S>(args),
            args.top_down ? Direction::TopDown : Direction::BottomUp,
            args.align_right ? BarAlignment::Right : BarAlignment::Left,
            getter,
            std::move(handler),
            std::move(reporter),
            args.one_file_system,
            args.max_depth,
            args.min_ratio,
            args.no_sort,
            distribution,
            escape_control_characters}
            .run();
      });
    });
  });
}

}  // namespace vorn
