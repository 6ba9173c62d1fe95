/*
 * Routes error lines and progress through one process-wide atomic pointer to the running engine,
 * which is not owned here. With the pointer null both paths still work on this rank's data alone:
 * an error line goes to the local status board, and the progress sum is just the local report.
 */
#include "mpi/forwarding.hpp"

#include <atomic>

#include "reporter/status_board.hpp"

namespace vorn::mpi {
namespace {

std::atomic<Engine*> forwarding_engine{nullptr};

}  // namespace

void set_forwarding_engine(Engine* engine) {
  forwarding_engine.store(engine, std::memory_order_release);
}

void forward_error_report(ErrorReport report) {
  // Formatted here, whole, so that rank 0 writes it as one line.
  std::string line = error_line(report);
  // The acquire load pairs with the release store above, so a thread that sees the pointer also
  // sees the engine as it was constructed.
  if (Engine* engine = forwarding_engine.load(std::memory_order_acquire)) {
    engine->post_error_line(std::move(line));
  } else {
    GLOBAL_STATUS_BOARD.permanent_message(line);
  }
}

template <Size S>
void print_summed_progress(const ProgressReport<S>& local) {
  ProgressReport<S> sum = local;
  if (const Engine* engine = forwarding_engine.load(std::memory_order_acquire)) {
    const Counters remote = engine->remote_counters();
    sum.items += remote.items;
    sum.total += S{remote.total};
    sum.errors += remote.errors;
    sum.linked += remote.linked;
    sum.shared += S{remote.shared};
  }
  print_progress(sum);
}

template void print_summed_progress<Bytes>(const ProgressReport<Bytes>&);
template void print_summed_progress<Blocks>(const ProgressReport<Blocks>&);
template void print_summed_progress<Items>(const ProgressReport<Items>&);

}  // namespace vorn::mpi
