#pragma once
// Sub: one scan-and-show run with every choice already fixed by the driver. Written once over
// the size quantity, the size getter, the hardlinks handler and the reporter; the driver picks
// one of the sixteen instantiations, so nothing on the per-entry path tests an option.
//
// The steps: scan each path (in parallel inside each scan), join several paths under one
// root cut to the depth limit, stop progress, then the steps every scanning run shares
// (app/show_scan.hpp): warnings, cull, sort, shared sizes, "(total)", the product.
//
// With a minimum ratio the scans already drop what the cull would remove
// (tree_builder/cull_while_scanning.hpp), with one running total for all the paths, since
// the joined root's size is the sum of theirs; a size threshold and a row limit cull the same
// way (tree_builder/scan_limits.hpp). That holds with hardlink deduplication too:
// the cull compares the sizes from before the shared sizes are subtracted, and the
// subtraction reads the hardlink record, not the dropped nodes. Only a total that wraps past
// 2^64 can undo it; the paths are then scanned once more, keeping every node, with errors
// and hardlinks already reported and recorded by the first scan.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/output_mode.hpp"
#include "app/show_scan.hpp"
#include "data_tree.hpp"
#include "data_tree/retain.hpp"
#include "fs_tree_builder.hpp"
#include "fs_tree_builder/scan_options.hpp"
#include "hardlink/ignorant.hpp"
#include "reporter/error_only_reporter.hpp"
#include "reporter/error_report.hpp"
#include "tree_builder/cull_while_scanning.hpp"
#include "tree_builder/scan_limits.hpp"
#include "util/expected.hpp"
#include "util/os_string_display.hpp"
#include "util/runtime_error.hpp"

namespace vorn {

template <Size S, class SizeGetter, class HardlinksHandler, class Report>
struct Sub {
  std::vector<std::string> files;
  TreeOutput output;
  ScanOptions options;
  SizeGetter size_getter{};
  HardlinksHandler hardlinks_handler;
  Report reporter;

  // Runs the whole scanning mode and writes its product to standard output.
  Expected<void, RuntimeError> run() &&;

 private:
  using Tree = DataTree<OsStringDisplay, S>;
  // Every path scanned and, with several, joined under one root cut to the depth limit.
  template <class Recorder, class Reporter, class Cull>
  Tree scan_all(const Recorder& recorder, const Reporter& events, Cull* cull) const;
  template <class Cull>
  Tree scan_culling(Cull& cull) const;
};

template <Size S, class SizeGetter, class HardlinksHandler, class Report>
template <class Recorder, class Reporter, class Cull>
auto Sub<S, SizeGetter, HardlinksHandler, Report>::scan_all(const Recorder& recorder,
                                                            const Reporter& events,
                                                            Cull* cull) const -> Tree {
  auto scan = [&](const std::string& path) {
    return build_tree(
        FsTreeBuilder<S, SizeGetter, Recorder, Reporter, Cull>{.root = path,
                                                               .size_getter = size_getter,
                                                               .hardlinks_recorder = recorder,
                                                               .reporter = events,
                                                               .options = options,
                                                               .cull = cull});
  };
  if (files.size() == 1) return scan(files.front());
  std::vector<Tree> trees;
  trees.reserve(files.size());
  for (const auto& path : files) trees.push_back(scan(path));
  const std::uint64_t limit = options.max_depth;
  return into_par_retained(Tree::dir(OsStringDisplay{}, S{}, std::move(trees)),
                           [limit](const Tree&, std::uint64_t depth) { return depth + 1 < limit; });
}

template <Size S, class SizeGetter, class HardlinksHandler, class Report>
template <class Cull>
auto Sub<S, SizeGetter, HardlinksHandler, Report>::scan_culling(Cull& cull) const -> Tree {
  Tree tree = scan_all(hardlinks_handler, reporter, &cull);
  if (cull.exact_for(tree.size())) return tree;
  const ErrorOnlyReporter<void (*)(ErrorReport)> silent{[](ErrorReport) {}};
  return scan_all(Ignorant{}, silent, static_cast<KeepEveryNode*>(nullptr));
}

template <Size S, class SizeGetter, class HardlinksHandler, class Report>
Expected<void, RuntimeError> Sub<S, SizeGetter, HardlinksHandler, Report>::run() && {
  if (files.empty()) files.emplace_back(".");

  Tree tree = [&] {
    if (options.min_size > 0 || options.max_rows > 0) {
      WithLimits<CullWhileScanning<S>, S> cull(ScanLimits{.min_size = options.min_size,
                                                          .max_rows = options.max_rows,
                                                          .cut_levels = files.size() > 1 ? 1u : 0u},
                                               options.min_ratio);
      return scan_culling(cull);
    }
    if (options.min_ratio > 0.0f) {
      CullWhileScanning<S> cull(options.min_ratio);
      return scan_culling(cull);
    }
    return scan_all(hardlinks_handler, reporter, static_cast<KeepEveryNode*>(nullptr));
  }();

  if constexpr (requires { reporter.destroy(); }) reporter.destroy();
  return show_scan(std::move(tree), std::move(hardlinks_handler), options, files.size() > 1,
                   output);
}

}  // namespace vorn
