/*
 * Shares units of work among ranks while they scan, with one communication thread per rank. Its
 * loop handles messages, hands units to ranks that ask, asks for one when this rank is idle, and
 * exchanges running sums. A unit received runs as a task of the group, and its fragment goes to
 * rank 0, whose ledger decides when the scan is over. That frees the sentinel, so serve() can
 * return on rank 0; finish() there then starts the stop, and kStop frees the sentinels of the
 * others. The stop ends in a barrier that each thread passes before it exits.
 */
#include "mpi/engine.hpp"

#include <tbb/task.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "mpi/fragment.hpp"
#include "mpi/mailbox.hpp"
#include "mpi/unit_ledger.hpp"
#include "mpi/wire.hpp"
#include "reporter/status_board.hpp"

namespace vorn::mpi {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long an unanswerable request is kept in case work turns up: long enough for a
// directory to be listed on a slow file system, short enough that the asking rank soon
// tries elsewhere.
constexpr auto kKeepRequest = 5ms;
// Between reports to rank 0, and between its sums to everyone.
constexpr auto kReportEvery = 50ms;
// The asking rank waits this long after a no, doubling up to the longest.
constexpr auto kFirstBackoff = 500us;
constexpr auto kLongestBackoff = 20ms;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? ~std::uint64_t{0} : sum;
}

// The order of the fields is the format: the kReport case in handle() reads them back in the same
// order.
std::string encode_report(const Counters& c, std::uint64_t met) {
  WireWriter out;
  for (const std::uint64_t v : {c.items, c.total, c.errors, c.linked, c.shared, met}) out.u64(v);
  return std::move(out).take();
}

}  // namespace

struct Engine::State {
  State(Registry& r, tbb::task_arena a, EngineHooks h)
      : registry(r), arena(a), hooks(std::move(h)), sentinel(group.defer([] {})) {
    // A communicator of its own keeps these messages from matching those sent on MPI_COMM_WORLD.
    // Duplicating is collective, so every rank has to build its engine.
    MPI_Comm_dup(MPI_COMM_WORLD, &comm);
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    mailbox = std::make_unique<Mailbox>(comm);
    reports.resize(static_cast<std::size_t>(size));
    // Seeds differ by rank, so that idle ranks do not all try the same sequence of victims.
    random.seed(static_cast<std::uint32_t>(rank) * 2654435761u + 1);
  }

  void loop();
  void handle(Message& m);
  bool serve_kept();
  bool ask_if_idle(Clock::time_point now);
  void report(Clock::time_point now);
  bool advance_stop();
  void answer(int thief);
  // Rank 0: ends the scan once the ledger says every unit is in.
  void finish_if_over() {
    if (ledger.over()) release();
  }
  void release() {
    // Several paths may get here, even at once, but the handle can be enqueued only once; the
    // exchange lets the first caller through and makes later calls do nothing.
    if (!released.exchange(true, std::memory_order_acq_rel)) arena.enqueue(std::move(sentinel));
  }
  void send(int to, Tag tag, std::string bytes = {}) {
    mailbox->post(Message{.peer = to, .tag = tag, .bytes = std::move(bytes)});
  }
  // Units received whose task has not begun. `received` is a plain counter of the communication
  // thread, so only that thread may call this.
  std::size_t queued() const { return received - started.load(std::memory_order_relaxed); }

  Registry& registry;
  tbb::task_arena arena;
  EngineHooks hooks;
  MPI_Comm comm = MPI_COMM_NULL;
  int rank = 0;
  int size = 1;
  std::unique_ptr<Mailbox> mailbox;
  std::thread thread;
  std::mt19937 random;
  // Must stay declared before the sentinel, which the constructor makes from it: members are
  // initialized in declaration order.
  tbb::task_group group;
  // Held back until the scan is over, so that waiting for the group waits for that too.
  tbb::task_handle sentinel;
  std::atomic<bool> released{false};

  // Rank 0's count of units, under its own lock: the communication thread adds fragments, the
  // pipeline thread the units its builds gave away.
  std::mutex units_mutex;
  Fragments fragments;
  UnitLedger ledger;

  // Communication thread only.
  bool stopping = false;
  // True from sending kAsk until kWork or kNoWork comes back, so a rank has at most one request
  // under way.
  bool asking = false;
  bool asked_before = false;
  Clock::time_point next_ask{};
  Clock::duration backoff = kFirstBackoff;
  struct Kept {
    int thief;
    Clock::time_point until;
  };
  std::deque<Kept> kept;
  std::uint64_t kept_generation = 0;
  Clock::time_point kept_tried{};
  std::size_t received = 0;
  int byes = 0;
  bool bye_sent = false;
  bool in_barrier = false;
  MPI_Request barrier = MPI_REQUEST_NULL;
  Clock::time_point next_report{};
  std::string last_report;
  std::uint64_t last_global = 0;
  struct Report {
    Counters counters;
    std::uint64_t met = 0;
  };
  std::vector<Report> reports;  // rank 0: the last report of every rank

  // Raised by the unit tasks and compared with `received` by the communication thread: the first
  // shows what still waits, the second whether all units are done.
  std::atomic<std::size_t> started{0};
  std::atomic<std::size_t> finished{0};
  std::atomic<bool> stop_requested{false};
  struct AtomicCounters {
    std::atomic<std::uint64_t> items{0}, total{0}, errors{0}, linked{0}, shared{0};
  } remote;
  std::atomic<std::uint64_t> units_taken{0}, units_given{0}, requests_sent{0};
};

void Engine::State::loop() {
  auto pause = 20us;
  for (;;) {
    const auto now = Clock::now();
    bool busy = mailbox->flush();
    while (auto m = mailbox->receive()) {
      handle(*m);
      busy = true;
    }
    // The call stands left of || so that it runs even when the loop is already busy; the same
    // holds for ask_if_idle below.
    busy = serve_kept() || busy;
    if (!stopping && stop_requested.load(std::memory_order_acquire)) {
      // Rank 0's scans are done, so is all work: every rank is told, after its last sums.
      stopping = true;
      for (int r = 1; r < size; ++r) send(r, kStop);
    }
    if (stopping) {
      if (advance_stop()) return;
    } else {
      busy = ask_if_idle(now) || busy;
      report(now);
    }
    if (busy) {
      pause = 20us;
    } else {
      mailbox->wait_for_post(pause);
      // Idle turns wait 20, 40, 80, 160, 320, 640 and then 1000 microseconds; any activity starts
      // again at 20.
      pause = std::min<std::chrono::microseconds>(pause * 2, 1ms);
    }
  }
}

void Engine::State::handle(Message& m) {
  switch (m.tag) {
    case kAsk:
      if (stopping || !registry.enabled()) {
        send(m.peer, kNoWork);
      } else {
        kept.push_back(Kept{m.peer, Clock::now() + kKeepRequest});
        // Any value other than the current generation would do: serve_kept() then sees a change
        // and skips its 1 ms pause between tries.
        kept_generation = registry.generation() - 1;  // try at once
      }
      return;
    case kWork: {
      asking = false;
      backoff = kFirstBackoff;
      ++received;
      units_taken.fetch_add(1, std::memory_order_relaxed);
      arena.enqueue(group.defer([this, unit = std::move(m.bytes)] {
        started.fetch_add(1, std::memory_order_relaxed);
        // The fragment is posted before `finished` rises. advance_stop() reads that counter with
        // acquire, so a kBye is queued behind the fragments of all units this rank took.
        send(0, kFragment, hooks.run_unit(unit));
        finished.fetch_add(1, std::memory_order_release);
      }));
      return;
    }
    case kNoWork:
      asking = false;
      // Refusals in a row delay the next request by 0.5, 1, 2, 4, 8, 16 and then 20 ms; receiving
      // a unit goes back to 0.5.
      next_ask = Clock::now() + backoff;
      backoff = std::min<Clock::duration>(backoff * 2, kLongestBackoff);
      return;
    case kFragment: {
      std::string_view payload;
      const auto header = decode_fragment_header(m.bytes, payload);
      if (!header) malformed_message();
      const std::lock_guard lock(units_mutex);
      ledger.fragment(header->key, header->given);
      // Stored before the check for the end, so that once the sentinel is freed the map already
      // holds the last fragment.
      fragments.emplace(header->key, std::move(m.bytes));
      finish_if_over();
      return;
    }
    case kReport: {
      WireReader in(m.bytes);
      Report r;
      for (std::uint64_t* v : {&r.counters.items, &r.counters.total, &r.counters.errors,
                               &r.counters.linked, &r.counters.shared, &r.met}) {
        *v = in.u64();
      }
      // Reports carry running totals, so a new one replaces the old instead of being added. Rank 0
      // sends itself none: its slot stays zero and the sums cover the other ranks only.
      reports[static_cast<std::size_t>(m.peer)] = r;
      Counters sum;
      for (const Report& each : reports) {
        sum.items += each.counters.items;
        sum.total += each.counters.total;
        sum.errors += each.counters.errors;
        sum.linked += each.counters.linked;
        sum.shared += each.counters.shared;
      }
      remote.items.store(sum.items, std::memory_order_relaxed);
      remote.total.store(sum.total, std::memory_order_relaxed);
      remote.errors.store(sum.errors, std::memory_order_relaxed);
      remote.linked.store(sum.linked, std::memory_order_relaxed);
      remote.shared.store(sum.shared, std::memory_order_relaxed);
      return;
    }
    case kGlobal: {
      WireReader in(m.bytes);
      const std::uint64_t met = in.u64();
      if (hooks.heard) hooks.heard(met);
      return;
    }
    case kErrorLine:
      GLOBAL_STATUS_BOARD.permanent_message(m.bytes);
      return;
    case kStop:
      stopping = true;
      release();
      return;
    case kBye:
      ++byes;
      return;
    default:
      return;
  }
}

void Engine::State::answer(int thief) {
  if (!stopping && registry.backlog() + queued() >= 2) {
    if (auto unit = registry.give()) {
      units_given.fetch_add(1, std::memory_order_relaxed);
      send(thief, kWork, std::move(*unit));
      return;
    }
  }
  send(thief, kNoWork);
}

// Answers waiting requests oldest first. All are kept equally long, so the front one expires
// first, and when it can neither be served nor refused yet, those behind it wait too.
bool Engine::State::serve_kept() {
  if (kept.empty()) return false;
  const auto now = Clock::now();
  const bool changed = registry.generation() != kept_generation;
  // With nothing changed in the registry, another try is made only after 1 ms, unless the front
  // request has expired or the stop has begun, when it must be refused.
  if (!stopping && !changed && now - kept_tried < 1ms && now < kept.front().until) return false;
  kept_generation = registry.generation();
  kept_tried = now;
  bool moved = false;
  while (!kept.empty()) {
    const Kept k = kept.front();
    // Two is the least count at which one unit can go and one still remains for this rank.
    const bool may_give = !stopping && registry.backlog() + queued() >= 2;
    std::optional<std::string> unit;
    if (may_give) unit = registry.give();
    if (unit) {
      units_given.fetch_add(1, std::memory_order_relaxed);
      send(k.thief, kWork, std::move(*unit));
    } else if (stopping || now >= k.until) {
      send(k.thief, kNoWork);
    } else {
      break;
    }
    kept.pop_front();
    moved = true;
  }
  return moved;
}

bool Engine::State::ask_if_idle(Clock::time_point now) {
  if (size == 1 || asking || now < next_ask || !registry.enabled()) return false;
  if (queued() > 0 || registry.backlog() > 0) return false;
  // Rank 0 holds the path arguments, so it is where work first is.
  int victim = 0;
  if (rank == 0 || asked_before) {
    // Draws evenly among the other ranks by skipping its own number: with 4 ranks, rank 2 draws 0,
    // 1 or 2 and asks 0, 1 or 3.
    std::uniform_int_distribution<int> pick(0, size - 2);
    victim = pick(random);
    if (victim >= rank) ++victim;
  }
  asked_before = true;
  asking = true;
  requests_sent.fetch_add(1, std::memory_order_relaxed);
  send(victim, kAsk);
  return true;
}

void Engine::State::report(Clock::time_point now) {
  if (now < next_report) return;
  next_report = now + kReportEvery;
  const std::uint64_t met = hooks.met ? hooks.met() : 0;
  if (rank != 0) {
    if (!hooks.counters && !hooks.met) return;
    const Counters counters = hooks.counters ? hooks.counters() : Counters{};
    std::string bytes = encode_report(counters, met);
    // Reports are cumulative, so an unchanged one would tell rank 0 nothing new.
    if (bytes == last_report) return;
    last_report = bytes;
    send(0, kReport, std::move(bytes));
    return;
  }
  if (!hooks.met) return;
  std::uint64_t sum = met;
  // Rank 0 takes its own part fresh from the hook and the others from their last reports. A
  // wrapped sum would fall below parts already met, hence the saturation.
  for (std::size_t r = 1; r < reports.size(); ++r) sum = saturating_add(sum, reports[r].met);
  if (hooks.heard) hooks.heard(sum);
  if (sum == last_global) return;
  last_global = sum;
  WireWriter out;
  out.u64(sum);
  const std::string bytes = std::move(out).take();
  for (int r = 1; r < size; ++r) send(r, kGlobal, bytes);
}

// Takes one step of the stop per loop turn and returns true once the thread may exit. It does not
// block, because this rank must go on refusing requests: a rank still waiting for an answer does
// not enter the barrier, and the others would wait there for it.
bool Engine::State::advance_stop() {
  if (in_barrier) {
    int done = 0;
    MPI_Test(&barrier, &done, MPI_STATUS_IGNORE);
    return done != 0;
  }
  if (asking) return false;
  if (rank == 0) {
    if (byes < size - 1 || mailbox->sending()) return false;
  } else {
    if (finished.load(std::memory_order_acquire) != received) return false;
    if (!bye_sent) {
      // After the last error line in the queue: rank 0 has every line once it has this.
      send(0, kBye);
      bye_sent = true;
      // The kBye is only queued now; the next turn flushes the mailbox before its sending state is
      // looked at.
      return false;
    }
    if (mailbox->sending()) return false;
  }
  MPI_Ibarrier(comm, &barrier);
  in_barrier = true;
  return false;
}

Engine::Engine(Registry& registry, tbb::task_arena arena, EngineHooks hooks)
    : state_(std::make_unique<State>(registry, arena, std::move(hooks))) {
  State* s = state_.get();
  // Started only once the State is complete, since the loop uses its members at once. The State
  // lives on the heap, so the pointer stays valid if the Engine object is moved.
  s->thread = std::thread([s] { s->loop(); });
}

Engine::~Engine() {
  State& s = *state_;
  if (!s.thread.joinable()) return;
  // Left without finish(), as when a run ends early: rank 0 still ends the exchange for all.
  if (s.rank == 0) s.stop_requested.store(true, std::memory_order_release);
  s.thread.join();
  MPI_Comm_free(&s.comm);
  // The sentinel may still be held back here, and the group must be waited for before it is
  // destroyed; without the release that wait would not end.
  s.release();
  s.group.wait();
}

int Engine::rank() const {
  return state_->rank;
}

int Engine::ranks() const {
  return state_->size;
}

void Engine::post_error_line(std::string line) {
  state_->send(0, kErrorLine, std::move(line));
}

// Each counter is loaded by itself, so a reading taken during an update can mix two reports.
Counters Engine::remote_counters() const {
  const auto& r = state_->remote;
  return Counters{.items = r.items.load(std::memory_order_relaxed),
                  .total = r.total.load(std::memory_order_relaxed),
                  .errors = r.errors.load(std::memory_order_relaxed),
                  .linked = r.linked.load(std::memory_order_relaxed),
                  .shared = r.shared.load(std::memory_order_relaxed)};
}

void Engine::builds_done(const std::vector<UnitKey>& given) {
  State& s = *state_;
  const std::lock_guard lock(s.units_mutex);
  s.ledger.builds_done(given);
  // The last fragment may have come before this call, in which case no later message would end the
  // scan.
  s.finish_if_over();
}

void Engine::serve() {
  // The group's tasks are the units; its wait runs them on this thread too, and ends once the
  // sentinel has run as well.
  state_->group.wait();
}

void Engine::finish() {
  State& s = *state_;
  if (!s.thread.joinable()) return;
  if (s.rank == 0) s.stop_requested.store(true, std::memory_order_release);
  // On other ranks this waits until rank 0's kStop arrives and the barrier is passed. The
  // communicator is freed after the join because the loop uses it to the end; a second call finds
  // no thread and returns.
  s.thread.join();
  MPI_Comm_free(&s.comm);
}

Fragments Engine::take_fragments() {
  const std::lock_guard lock(state_->units_mutex);
  return std::move(state_->fragments);
}

Engine::Stats Engine::stats() const {
  return Stats{.units_taken = state_->units_taken.load(std::memory_order_relaxed),
               .units_given = state_->units_given.load(std::memory_order_relaxed),
               .requests_sent = state_->requests_sent.load(std::memory_order_relaxed),
               .messages_sent = state_->mailbox->messages_sent(),
               .bytes_sent = state_->mailbox->bytes_sent()};
}

}  // namespace vorn::mpi
