#pragma once
// The exchange between ranks during a scan, run by one communication thread per rank: it
// alone calls MPI while the scan runs, and hands work to the rank's worker pool.
//
// Work stealing. A rank whose open frontiers hold no unclaimed subdirectory and which has no
// received unit waiting asks one other rank for work (rank 0 first, then ranks drawn at
// random). The asked rank answers from its registry (mpi/frontier.hpp) with one unit, or,
// when it has nothing, keeps the request for a few milliseconds in case a frontier opens and
// then says no. A rank gives only while it keeps work of its own.
//
// Results. A unit's result, its fragment, goes to rank 0, which keeps them until every unit
// named has arrived (mpi/fragment.hpp); the scan is then over everywhere.
//
// Reports. Every rank sends rank 0 its progress counters and the part of the total it has
// met, every 50 ms when they changed; rank 0 sends every rank the sum of the parts, a lower
// bound of the whole tree's total that lets every rank drop subtrees too small to be shown.
// Error lines of other ranks are sent whole to rank 0, which writes each under its status
// line as its own are written.
//
// Units run as tasks of one task group, which the rank's pipeline thread waits for (serve)
// and so helps to run, until rank 0 has every fragment or, elsewhere, until rank 0 says stop.
//
// The end. Rank 0 tells every rank to stop once it has every fragment. Each rank then answers
// requests with no, waits for the answer to its own, sends rank 0 a last message after its
// last error line (messages between two ranks keep their order) and enters a non-blocking
// barrier, still answering requests until it completes. When it completes no request is
// unanswered anywhere, so nothing is in flight and MPI is free for the collective steps
// after the scan.
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mpi/assembly.hpp"
#include "mpi/frontier.hpp"

namespace vorn::mpi {

// The counters a progress line shows.
struct Counters {
  std::uint64_t items = 0;
  std::uint64_t total = 0;
  std::uint64_t errors = 0;
  std::uint64_t linked = 0;
  std::uint64_t shared = 0;
};

// What the engine asks of the rank's scan.
struct EngineHooks {
  // Builds a received unit and returns its fragment; runs on the worker pool.
  std::function<std::string(std::string_view unit)> run_unit;
  // This rank's progress counters, when the run shows progress.
  std::function<Counters()> counters;
  // The part of the total this rank has met, when subtrees are dropped while scanning.
  std::function<std::uint64_t()> met;
  // The sum of every rank's part, as rank 0 last heard; set with `met`.
  std::function<void(std::uint64_t)> heard;
};

class Engine {
 public:
  // Starts the communication thread. `arena` is the worker pool units are run on.
  Engine(Registry& registry, tbb::task_arena arena, EngineHooks hooks);
  // Ends the exchange if finish() was not called; another rank's thread then waits for
  // rank 0 to stop it.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  int rank() const;
  int ranks() const;

  // Sends an error line to rank 0, which writes it. Any thread of another rank.
  void post_error_line(std::string line);

  // On rank 0: the other ranks' counters, summed.
  Counters remote_counters() const;

  // On rank 0, once its own builds are done: the units they gave away.
  void builds_done(const std::vector<UnitKey>& given);

  // Helps to build units until the scan is over: on rank 0 until every fragment is in, on the
  // others until rank 0 says stop. Call inside the worker pool, from the pipeline's thread.
  void serve();

  // After serve(): ends the exchange on every rank (rank 0 tells the others) and waits until
  // it has ended everywhere.
  void finish();

  // On rank 0, after finish(): every fragment received.
  Fragments take_fragments();

  // What this rank did, for --mpi-stats.
  struct Stats {
    std::uint64_t units_taken = 0;
    std::uint64_t units_given = 0;
    std::uint64_t requests_sent = 0;
    std::uint64_t messages_sent = 0;
    std::uint64_t bytes_sent = 0;
    // Files whose links were met by several ranks, merged here (mpi/merged_hardlinks.hpp).
    std::uint64_t joined_links = 0;
  };
  Stats stats() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vorn::mpi
