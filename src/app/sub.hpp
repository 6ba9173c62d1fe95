#pragma once
// Sub: one scan-and-show run with every choice already fixed by the driver. Written once over
// the size quantity, the size getter, the hardlinks handler and the reporter; the driver picks
// one of the twelve instantiations, so nothing on the per-entry path tests an option.
//
// The steps: scan each path (in parallel inside each scan), join several paths under one
// root cut to the depth limit, stop progress, cull by ratio, sort, subtract hardlink-shared
// sizes, name the joined root "(total)", clear the status line, and write the one product:
// the chart (and hardlink summary), or the JSON document.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/output.hpp"
#include "args/depth.hpp"
#include "args/fraction.hpp"
#include "data_tree.hpp"
#include "data_tree/retain.hpp"
#include "data_tree/sort.hpp"
#include "fs_tree_builder.hpp"
#include "hardlink/subroutines.hpp"
#include "json_data/scan_output.hpp"
#include "reporter/status_board.hpp"
#include "util/expected.hpp"
#include "util/os_string_display.hpp"
#include "util/runtime_error.hpp"
#include "visualizer.hpp"

namespace vorn {

// The two flags of --json-output: which parts of the hardlink record go into the document.
struct JsonOutputParam {
  bool shared_details = true;
  bool shared_summary = true;
};

template <Size S, class SizeGetter, class HardlinksHandler, class Report>
struct Sub {
  std::vector<std::string> files;
  std::optional<JsonOutputParam> json_output;
  typename S::Format bytes_format{};
  Direction direction = Direction::BottomUp;
  BarAlignment bar_alignment = BarAlignment::Left;
  SizeGetter size_getter{};
  HardlinksHandler hardlinks_handler;
  Report reporter;
  bool one_file_system = false;
  Depth max_depth = Depth::finite(10);
  Fraction min_ratio;
  bool no_sort = false;
  ColumnWidthDistribution column_width_distribution;
  bool escape_control_characters = false;

  // Runs the whole scanning mode and writes its product to standard output.
  Expected<void, RuntimeError> run() &&;

 private:
  using Tree = DataTree<OsStringDisplay, S>;
  Tree scan(const std::string& path, std::uint64_t max_depth_limit);
};

template <Size S, class SizeGetter, class HardlinksHandler, class Report>
auto Sub<S, SizeGetter, HardlinksHandler, Report>::scan(const std::string& path,
                                                        std::uint64_t limit) -> Tree {
  return build_tree(FsTreeBuilder<S, SizeGetter, HardlinksHandler, Report>{
      path, size_getter, hardlinks_handler, reporter, limit, one_file_system});
}

template <Size S, class SizeGetter, class HardlinksHandler, class Report>
Expected<void, RuntimeError> Sub<S, SizeGetter, HardlinksHandler, Report>::run() && {
  if (files.empty()) files.emplace_back(".");
  const std::uint64_t limit = max_depth.limit();

  Tree tree;
  if (files.size() == 1) {
    tree = scan(files.front(), limit);
  } else {
    std::vector<Tree> trees;
    trees.reserve(files.size());
    for (const auto& path : files) trees.push_back(scan(path, limit));
    tree =
        into_par_retained(Tree::dir(OsStringDisplay{}, S{}, std::move(trees)),
                          [limit](const Tree&, std::uint64_t depth) { return depth + 1 < limit; });
  }

  if constexpr (requires { reporter.destroy(); }) reporter.destroy();

  if (min_ratio.value() > 0.0f) par_cull_insignificant_data(tree, min_ratio.value());
  if (!no_sort) {
    par_sort_by(tree, [](const Tree& a, const Tree& b) { return b.size() <=> a.size(); });
  }
  HardlinkSubroutines<HardlinksHandler>::deduplicate(hardlinks_handler, tree);
  if (files.size() > 1) tree.name_mut() = OsStringDisplay{"(total)"};

  GLOBAL_STATUS_BOARD.clear_line(0);

  if (!json_output) {
    Visualizer<OsStringDisplay, S> visualizer{column_width_distribution, tree, direction,
                                              bar_alignment, bytes_format};
    visualizer.escape_control_characters = escape_control_characters;
    auto summary =
        HardlinkSubroutines<HardlinksHandler>::summary_text(hardlinks_handler, bytes_format);
    // Written as it is made: a chart of millions of rows is never held whole.
    Expected<void, RuntimeError> written;
    visualizer.write_text([&](std::string_view piece) {
      written = write_chart(piece);
      return written.has_value();
    });
    if (!written) return written;
    if (summary && !summary->empty()) {
      if (auto done = write_chart(*summary); !done) return done;
    }
    if (!summary) return unexpected(RuntimeError{OtherFailure{summary.error()}});
    return {};
  }

  auto shared = HardlinkSubroutines<HardlinksHandler>::template json_shared<S>(
      std::move(hardlinks_handler), json_output->shared_details, json_output->shared_summary);
  if (!shared) return unexpected(RuntimeError{OtherFailure{shared.error()}});
  return write_scan_json(std::move(tree), std::move(shared->details), std::move(shared->summary));
}

}  // namespace vorn
