#pragma once
// MpiSub: the scan-and-show pipeline of one rank in a distributed run, with every choice
// fixed as in Sub (app/sub.hpp).
//
// Every rank starts its engine (mpi/engine.hpp). Rank 0 scans the path arguments one after
// the other with the same builder as one process, its frontiers open to the others; every
// rank builds the units it is given, and their fragments go to rank 0, which fills the
// placeholders of its trees with them (mpi/assembly.hpp) once all have arrived: its tree is
// then the one one process builds. The hardlink records are merged by owner
// (mpi/merged_hardlinks.hpp), and rank 0 runs the steps every scanning run shares
// (app/show_scan.hpp) and writes the product; the other ranks write nothing.
//
// With a minimum ratio every rank drops what can never be shown as soon as it is finished
// (mpi/distributed_cull.hpp), so neither the fragments nor rank 0 carry it. Should the total
// wrap past 2^64, rank 0 builds the tree again alone, keeping every node, as one process
// would (app/sub.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/output_mode.hpp"
#include "app/show_scan.hpp"
#include "data_tree.hpp"
#include "data_tree/retain.hpp"
#include "fs_tree_builder.hpp"
#include "fs_tree_builder/scan_options.hpp"
#include "hardlink/ignorant.hpp"
#include "mpi/assembly.hpp"
#include "mpi/collective.hpp"
#include "mpi/distributed_cull.hpp"
#include "mpi/engine.hpp"
#include "mpi/merged_hardlinks.hpp"
#include "mpi/spread.hpp"
#include "mpi/spread_scan.hpp"
#include "mpi/stats.hpp"
#include "mpi/unit_build.hpp"
#include "reporter/error_only_reporter.hpp"
#include "reporter/error_report.hpp"
#include "tree_builder/cull_while_scanning.hpp"
#include "tree_builder/scan_limits.hpp"
#include "util/expected.hpp"
#include "util/os_string_display.hpp"
#include "util/runtime_error.hpp"

namespace vorn::mpi {

template <Size S, class SizeGetter, class HardlinksHandler, class Report>
struct MpiSub {
  std::vector<std::string> files;
  TreeOutput output;
  ScanOptions options;
  SizeGetter size_getter{};
  HardlinksHandler hardlinks_handler;
  Report reporter;
  // Each rank's part of the work, on standard error at the end (--mpi-stats).
  bool stats = false;

  // Runs this rank's part; only rank 0 writes the product.
  Expected<void, RuntimeError> run() &&;

 private:
  using Tree = DataTree<OsStringDisplay, S>;
  template <class Cull>
  Expected<void, RuntimeError> run_with(Cull* cull);
  // Every path argument's tree, with placeholders, and the units their builds gave away.
  template <class Cull>
  std::vector<Tree> scan_all(Registry& registry, Cull* cull, std::vector<UnitKey>& given) const;
  // Rank 0 alone, every node kept, nothing reported or recorded again.
  std::vector<Tree> scan_alone() const;
};

template <Size S, class SizeGetter, class HardlinksHandler, class Report>
template <class Cull>
auto MpiSub<S, SizeGetter, HardlinksHandler, Report>::scan_all(Registry& registry, Cull* cull,
                                                               std::vector<UnitKey>& given) const
    -> std::vector<Tree> {
  std::vector<Tree> trees;
  trees.reserve(files.size());
  for (const auto& path : files) {
    const Spread spread(registry, root_device_of(path, options.one_file_system));
    trees.push_back(build_tree(FsTreeBuilder<S, SizeGetter, HardlinksHandler, Report, Cull, Spread>{
        .root = path,
        .size_getter = size_getter,
        .hardlinks_recorder = hardlinks_handler,
        .reporter = reporter,
        .options = options,
        .cull = cull,
        .spread = &spread}));
    for (const UnitKey& key : spread.given()) given.push_back(key);
  }
  return trees;
}

template <Size S, class SizeGetter, class HardlinksHandler, class Report>
auto MpiSub<S, SizeGetter, HardlinksHandler, Report>::scan_alone() const -> std::vector<Tree> {
  const ErrorOnlyReporter<void (*)(ErrorReport)> silent{[](ErrorReport) {}};
  std::vector<Tree> trees;
  for (const auto& path : files) {
    trees.push_back(build_tree(
        FsTreeBuilder<S, SizeGetter, Ignorant, decltype(silent)>{.root = path,
                                                                 .size_getter = size_getter,
                                                                 .hardlinks_recorder = Ignorant{},
                                                                 .reporter = silent,
                                                                 .options = options}));
  }
  return trees;
}

template <Size S, class SizeGetter, class HardlinksHandler, class Report>
Expected<void, RuntimeError> MpiSub<S, SizeGetter, HardlinksHandler, Report>::run() && {
  if (files.empty()) files.emplace_back(".");
  if (options.min_size > 0 || options.max_rows > 0) {
    // Each rank's own row count is a lower bound of the whole tree's, so it culls alone.
    WithLimits<DistributedCull<S>, S> cull(ScanLimits{.min_size = options.min_size,
                                                      .max_rows = options.max_rows,
                                                      .cut_levels = files.size() > 1 ? 1u : 0u},
                                           options.min_ratio);
    return run_with(&cull);
  }
  if (options.min_ratio > 0.0f) {
    DistributedCull<S> cull(options.min_ratio);
    return run_with(&cull);
  }
  return run_with(static_cast<KeepEveryNode*>(nullptr));
}

template <Size S, class SizeGetter, class HardlinksHandler, class Report>
template <class Cull>
Expected<void, RuntimeError> MpiSub<S, SizeGetter, HardlinksHandler, Report>::run_with(Cull* cull) {
  const int rank = world_rank();
  Registry registry(static_cast<std::uint64_t>(rank), world_size() > 1);
  const UnitBuilder<S, SizeGetter, HardlinksHandler, Report, Cull> units{
      .size_getter = size_getter,
      .hardlinks_recorder = hardlinks_handler,
      .reporter = reporter,
      .options = options,
      .cull = cull,
      .registry = registry};
  EngineHooks hooks{.run_unit = [&](std::string_view bytes) { return units.build(bytes); }};
  hook_counters(hooks, reporter);
  if constexpr (Cull::kCulls) {
    hooks.met = [cull] { return cull->met(); };
    hooks.heard = [cull](std::uint64_t total) { cull->hear(total); };
  }
  Engine::Stats spread;
  std::vector<Tree> trees = spread_scan<Tree>(
      registry, std::move(hooks), reporter,
      [&](std::vector<UnitKey>& given) { return scan_all(registry, cull, given); }, spread);
  if constexpr (Cull::kCulls) {
    const std::uint64_t all_parts = sum_saturating(cull->met());
    S total{};
    for (const Tree& t : trees) total += t.size();
    if (rank == 0 && !cull->exact_for(total, all_parts)) trees = scan_alone();
  }
  const bool keep_all =
      std::holds_alternative<JsonOutput>(output) && std::get<JsonOutput>(output).shared_details;
  auto merged = merge_hardlinks(std::move(hardlinks_handler), keep_all, spread.joined_links);
  if (stats) write_stats(spread);
  if (rank != 0) return {};
  Tree tree;
  if (trees.size() == 1) {
    tree = std::move(trees.front());
  } else {
    const std::uint64_t limit = options.max_depth;
    tree =
        into_par_retained(Tree::dir(OsStringDisplay{}, S{}, std::move(trees)),
                          [limit](const Tree&, std::uint64_t depth) { return depth + 1 < limit; });
  }
  return show_scan(std::move(tree), std::move(merged), options, files.size() > 1, output);
}

}  // namespace vorn::mpi
