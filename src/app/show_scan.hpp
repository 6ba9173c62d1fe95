#pragma once
// The steps of a scanning run after its trees are built, whoever built them: warn of files
// met through more paths than they have links, cull by ratio, sort, subtract hardlink-shared
// sizes, name a joined root "(total)", clear the status line, and write the one product the
// output mode names (app/write_output.hpp).
#include <type_traits>
#include <utility>
#include <variant>

#include "app/output_mode.hpp"
#include "app/shape_tree.hpp"
#include "app/write_output.hpp"
#include "data_tree.hpp"
#include "fs_tree_builder/scan_options.hpp"
#include "hardlink/excess_paths.hpp"
#include "hardlink/subroutines.hpp"
#include "reporter/status_board.hpp"
#include "util/expected.hpp"
#include "util/os_string_display.hpp"
#include "util/runtime_error.hpp"

namespace vorn {

// Call once the progress line has stopped. `joined`: the tree joins several path arguments.
template <Size S, class HardlinksHandler>
Expected<void, RuntimeError> show_scan(DataTree<OsStringDisplay, S> tree,
                                       HardlinksHandler hardlinks_handler,
                                       const ScanOptions& options, bool joined,
                                       const TreeOutput& output) {
  // Warnings, like error lines, are scan findings that --silent-errors keeps quiet.
  for (const ExcessPaths& excess :
       HardlinkSubroutines<HardlinksHandler>::settle_link_counts(hardlinks_handler)) {
    if (!options.silent_errors) GLOBAL_STATUS_BOARD.permanent_message(warning_line(excess));
  }

  shape_tree(tree, hardlinks_handler, options);
  if (joined) tree.name_mut() = OsStringDisplay{"(total)"};

  GLOBAL_STATUS_BOARD.clear_line(0);

  return std::visit(
      [&]<class Mode>(const Mode& mode) {
        if constexpr (std::is_same_v<Mode, ChartOutput>) {
          // Whose children are the path arguments, where links are looked up.
          ChartOutput chart = mode;
          chart.joined_root = joined;
          return write_output(chart, std::move(tree), std::move(hardlinks_handler));
        } else {
          return write_output(mode, std::move(tree), std::move(hardlinks_handler));
        }
      },
      output);
}

}  // namespace vorn
