#pragma once
// Sub: one scan-and-show run with every choice already fixed by the driver. Written once over
// the size quantity, the size getter, the hardlinks handler and the reporter; the driver picks
// one of the sixteen instantiations, so nothing on the per-entry path tests an option.
//
// The steps: scan each path (in parallel inside each scan), join several paths under one
// root cut to the depth limit, stop progress, warn of files met through more paths than they
// have links, cull by ratio, sort, subtract hardlink-shared sizes, name the joined root
// "(total)", clear the status line, and write the one product the output mode names
// (app/write_output.hpp).
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/output_mode.hpp"
#include "app/shape_tree.hpp"
#include "app/write_output.hpp"
#include "data_tree.hpp"
#include "data_tree/retain.hpp"
#include "fs_tree_builder.hpp"
#include "fs_tree_builder/scan_options.hpp"
#include "hardlink/excess_paths.hpp"
#include "hardlink/subroutines.hpp"
#include "reporter/status_board.hpp"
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
  Tree scan(const std::string& path) const;
};

template <Size S, class SizeGetter, class HardlinksHandler, class Report>
auto Sub<S, SizeGetter, HardlinksHandler, Report>::scan(const std::string& path) const -> Tree {
  return build_tree(FsTreeBuilder<S, SizeGetter, HardlinksHandler, Report>{
      .root = path,
      .size_getter = size_getter,
      .hardlinks_recorder = hardlinks_handler,
      .reporter = reporter,
      .options = options});
}

template <Size S, class SizeGetter, class HardlinksHandler, class Report>
Expected<void, RuntimeError> Sub<S, SizeGetter, HardlinksHandler, Report>::run() && {
  if (files.empty()) files.emplace_back(".");
  const std::uint64_t limit = options.max_depth;

  Tree tree;
  if (files.size() == 1) {
    tree = scan(files.front());
  } else {
    std::vector<Tree> trees;
    trees.reserve(files.size());
    for (const auto& path : files) trees.push_back(scan(path));
    tree =
        into_par_retained(Tree::dir(OsStringDisplay{}, S{}, std::move(trees)),
                          [limit](const Tree&, std::uint64_t depth) { return depth + 1 < limit; });
  }

  if constexpr (requires { reporter.destroy(); }) reporter.destroy();
  // Warnings, like error lines, are scan findings that --silent-errors keeps quiet.
  for (const ExcessPaths& excess :
       HardlinkSubroutines<HardlinksHandler>::settle_link_counts(hardlinks_handler)) {
    if (!options.silent_errors) GLOBAL_STATUS_BOARD.permanent_message(warning_line(excess));
  }

  shape_tree(tree, hardlinks_handler, options);
  if (files.size() > 1) tree.name_mut() = OsStringDisplay{"(total)"};

  GLOBAL_STATUS_BOARD.clear_line(0);

  return std::visit(
      [&](const auto& mode) {
        return write_output(mode, std::move(tree), std::move(hardlinks_handler));
      },
      output);
}

}  // namespace vorn
