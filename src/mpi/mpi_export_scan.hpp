#pragma once
// MpiExportScan: the ncdu export of a distributed run, the scan of ExportScan
// (app/export_scan.hpp) spread as MpiSub spreads the chart's (mpi/mpi_sub.hpp). The nodes are
// named with each entry's facts, and those travel with the fragments (mpi/tree_codec.hpp);
// nothing is culled, cut or deduplicated, so rank 0 assembles the whole tree in listing
// order and writes it as one process does. Two instantiations, one per reporter.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/sub_types.hpp"
#include "app/write_output.hpp"
#include "fs_tree_builder.hpp"
#include "fs_tree_builder/export_info.hpp"
#include "fs_tree_builder/scan_options.hpp"
#include "mpi/collective.hpp"
#include "mpi/spread.hpp"
#include "mpi/spread_scan.hpp"
#include "mpi/stats.hpp"
#include "mpi/unit_build.hpp"
#include "ncdu/entry.hpp"
#include "reporter/status_board.hpp"
#include "tree_builder.hpp"
#include "util/expected.hpp"
#include "util/runtime_error.hpp"

namespace vorn::mpi {

template <class Report>
struct MpiExportScan {
  std::vector<std::string> files;
  ScanOptions options;
  Report reporter;
  // Each rank's part of the work, on standard error at the end (--mpi-stats).
  bool stats = false;

  // Runs this rank's part; only rank 0 writes the export.
  Expected<void, RuntimeError> run() &&;
};

template <class Report>
Expected<void, RuntimeError> MpiExportScan<Report>::run() && {
  using Tree = DataTree<ncdu::ExportName, Bytes>;
  if (files.empty()) files.emplace_back(".");
  const Ignorant hardlinks;
  Registry registry(static_cast<std::uint64_t>(world_rank()), world_size() > 1);
  const UnitBuilder<Bytes, GetBlockSize, Ignorant, Report, KeepEveryNode, fs_scan::ExportInfo>
      units{.size_getter = {},
            .hardlinks_recorder = hardlinks,
            .reporter = reporter,
            .options = options,
            .cull = nullptr,
            .registry = registry};
  EngineHooks hooks{.run_unit = [&](std::string_view bytes) { return units.build(bytes); }};
  hook_counters(hooks, reporter);
  const auto scan_all = [&](std::vector<UnitKey>& given) {
    std::vector<Tree> trees;
    trees.reserve(files.size());
    for (const auto& path : files) {
      const Spread spread(registry, root_device_of(path, options.one_file_system));
      trees.push_back(build_tree<fs_scan::ExportInfo>(
          FsTreeBuilder<Bytes, GetBlockSize, Ignorant, Report, KeepEveryNode, Spread>{
              .root = path,
              .size_getter = {},
              .hardlinks_recorder = hardlinks,
              .reporter = reporter,
              .options = options,
              .cull = nullptr,
              .spread = &spread}));
      for (const UnitKey& key : spread.given()) given.push_back(key);
    }
    return trees;
  };
  Engine::Stats spread;
  std::vector<Tree> trees =
      spread_scan<Tree>(registry, std::move(hooks), reporter, scan_all, spread);
  if (stats) write_stats(spread);
  if (world_rank() != 0) return {};
  Tree tree;
  if (trees.size() == 1) {
    tree = std::move(trees.front());
  } else {
    tree =
        Tree::dir(ncdu::ExportName{.name = OsStringDisplay("(total)")}, Bytes{}, std::move(trees));
  }
  GLOBAL_STATUS_BOARD.clear_line(0);
  return write_output(NcduOutput{}, tree);
}

extern template struct MpiExportScan<PlainReporter>;
extern template struct MpiExportScan<ProgressReporter<Bytes>>;

}  // namespace vorn::mpi
