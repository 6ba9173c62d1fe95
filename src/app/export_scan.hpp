#pragma once
// ExportScan: a scan written as an ncdu export. It measures with the chart's scanner, its
// nodes named with each entry's facts (fs_tree_builder/export_info.hpp), and keeps the whole
// tree in listing order: no depth limit, no culling, no sorting, no deduplication (readers
// deduplicate from the inode numbers). What the filter leaves out stays in it, marked. Both
// sizes are written whatever --quantity says, so one quantity serves: the progress line counts
// block sizes. Two instantiations, one per reporter.
#include <string>
#include <utility>
#include <vector>

#include "app/sub_types.hpp"
#include "app/write_output.hpp"
#include "fs_tree_builder.hpp"
#include "fs_tree_builder/export_info.hpp"
#include "fs_tree_builder/scan_options.hpp"
#include "ncdu/entry.hpp"
#include "reporter/status_board.hpp"
#include "util/expected.hpp"
#include "util/runtime_error.hpp"

namespace vorn {

template <class Report>
struct ExportScan {
  std::vector<std::string> files;
  ScanOptions options;
  Report reporter;

  // Scans every path (several are joined under a root named "(total)", which is no entry of
  // its own) and writes the export to standard output.
  Expected<void, RuntimeError> run() &&;
};

template <class Report>
Expected<void, RuntimeError> ExportScan<Report>::run() && {
  using Tree = DataTree<ncdu::ExportName, Bytes>;
  if (files.empty()) files.emplace_back(".");
  const Ignorant hardlinks;
  const auto scan = [&](const std::string& path) {
    return build_tree<fs_scan::ExportInfo>(
        FsTreeBuilder<Bytes, GetBlockSize, Ignorant, Report>{.root = path,
                                                             .size_getter = {},
                                                             .hardlinks_recorder = hardlinks,
                                                             .reporter = reporter,
                                                             .options = options});
  };
  Tree tree;
  if (files.size() == 1) {
    tree = scan(files.front());
  } else {
    std::vector<Tree> trees;
    trees.reserve(files.size());
    for (const auto& path : files) trees.push_back(scan(path));
    tree =
        Tree::dir(ncdu::ExportName{.name = OsStringDisplay("(total)")}, Bytes{}, std::move(trees));
  }
  if constexpr (requires { reporter.destroy(); }) reporter.destroy();
  GLOBAL_STATUS_BOARD.clear_line(0);
  return write_output(NcduOutput{}, tree);
}

extern template struct ExportScan<PlainReporter>;
extern template struct ExportScan<ProgressReporter<Bytes>>;

}  // namespace vorn
