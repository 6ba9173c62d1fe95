#pragma once
// The exchange around one distributed scan, the same whatever the run writes: every rank
// starts its engine (mpi/engine.hpp), rank 0 scans the path arguments with its frontiers open
// to the others, every rank builds the units it is given until rank 0 has every fragment,
// and rank 0 then fills the placeholders of its trees with them (mpi/assembly.hpp): its trees
// are those one process builds.
#include <tbb/task_arena.h>

#include <memory>
#include <utility>
#include <vector>

#include "mpi/assembly.hpp"
#include "mpi/collective.hpp"
#include "mpi/engine.hpp"
#include "mpi/forwarding.hpp"
#include "mpi/frontier.hpp"

namespace vorn::mpi {

// Hands the engine this rank's progress counters when the reporter keeps them; rank 0's own
// are added on its progress line, not sent.
template <class Report>
void hook_counters(EngineHooks& hooks, const Report& reporter) {
  if constexpr (requires { reporter.progress(); }) {
    if (world_rank() == 0) return;
    hooks.counters = [&reporter] {
      const auto p = reporter.progress();
      return Counters{.items = p.items,
                      .total = p.total.get(),
                      .errors = p.errors,
                      .linked = p.linked,
                      .shared = p.shared.get()};
    };
  }
}

// Runs the exchange; `scan_all(given)` scans the path arguments on rank 0, filling `given` with
// the units its builds gave away, and returns their trees. The reporter is stopped once the
// exchange is over. Rank 0 gets the assembled trees, the other ranks nothing; `stats` is what
// this rank did.
template <class Tree, class Report, class ScanAll>
std::vector<Tree> spread_scan(Registry& registry, EngineHooks hooks, Report& reporter,
                              const ScanAll& scan_all, Engine::Stats& stats) {
  auto engine = std::make_unique<Engine>(registry, tbb::task_arena(tbb::task_arena::attach{}),
                                         std::move(hooks));
  set_forwarding_engine(engine.get());
  std::vector<Tree> trees;
  const bool first = world_rank() == 0;
  if (first) {
    std::vector<UnitKey> given;
    trees = scan_all(given);
    engine->builds_done(given);
  }
  engine->serve();
  engine->finish();
  set_forwarding_engine(nullptr);
  if (first) assemble(trees, engine->take_fragments());
  // Before the engine goes: rank 0's progress line reads the other ranks' counters from it.
  if constexpr (requires { reporter.destroy(); }) reporter.destroy();
  stats = engine->stats();
  return trees;
}

}  // namespace vorn::mpi
