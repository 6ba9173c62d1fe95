#pragma once
// The reporter behind --progress.
//
// Workers count their events in a few relaxed atomic counters; a dedicated thread (not a
// pool worker, so a busy pool never delays it) wakes once per interval, copies the counters
// into a ProgressReport and hands it to the progress callback, which rewrites the status
// line. Stopping wakes the thread at once instead of waiting out the interval, so the end
// of a scan is not delayed; once the stop is seen no further report is made.
//
// The five counters share one cache line on purpose. Every measured entry adds to `items`
// and `total` back to back, so keeping them together costs one line transfer per event
// instead of two; spreading the counters over separate lines measured no faster with 15
// threads doing per-entry work and slower with none. The line is kept apart from the
// thread's mutex and condition variable.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "reporter/event.hpp"
#include "util/expected.hpp"

namespace vorn {

// "\r(scanned {items}, total {total}" with ", linked {}", ", shared {}" and ", erred {}" for
// the non-zero ones, then ")"; all numbers in plain decimal.
std::string progress_text(std::uint64_t items, std::uint64_t total, std::uint64_t errors,
                          std::uint64_t linked, std::uint64_t shared);

// One copy of the counters; the five are read one by one, not as a consistent snapshot.
template <Size S>
struct ProgressReport {
  std::uint64_t items = 0;
  S total{};
  std::uint64_t errors = 0;
  std::uint64_t linked = 0;
  S shared{};

  // The status line's text, starting with a carriage return.
  std::string text() const {
    return progress_text(items, total.get(), errors, linked, shared.get());
  }

  friend bool operator==(const ProgressReport&, const ProgressReport&) = default;
};

// The progress callback that prints: the report's text as the temporary status line.
template <Size S>
void print_progress(const ProgressReport<S>& report);

// The counters shared by a reporter and its thread. They only ever grow, wrapping modulo 2^64.
struct ProgressRecord {
  struct alignas(64) Counters {
    std::atomic<std::uint64_t> items{0};
    std::atomic<std::uint64_t> total{0};
    std::atomic<std::uint64_t> errors{0};
    std::atomic<std::uint64_t> linked{0};
    std::atomic<std::uint64_t> shared{0};
  };
  Counters counters;

  // Set once, by stop(), to end the thread.
  alignas(64) std::atomic<bool> stopped{false};
  // Set by the thread when its tick threw; read after the join.
  std::atomic<bool> abnormal_end{false};
  std::mutex mutex;
  std::condition_variable wake;
};

// The thread that calls `tick` once per interval until stopped. Move-only; stops on destruction.
class ProgressThread {
 public:
  ProgressThread() = default;
  ProgressThread(ProgressThread&&) noexcept = default;
  ProgressThread& operator=(ProgressThread&& other) noexcept;
  ~ProgressThread() { stop(); }

  // Starts the thread; on failure "failed to spawn thread: {system error}".
  static Expected<ProgressThread, std::string> start(std::shared_ptr<ProgressRecord> record,
                                                     std::chrono::nanoseconds interval,
                                                     std::function<void()> tick);

  // Sets `stopped`, wakes and joins the thread. Writes the warning line when the thread
  // ended abnormally (its tick threw). Does nothing when already stopped.
  void stop();

 private:
  std::shared_ptr<ProgressRecord> record_;
  std::thread thread_;
};

// The text of a failed thread start: "failed to spawn thread: {message} (os error {N})".
std::string spawn_failure_text(const std::system_error& error);

// Counts every event for the status line and passes failures on to the error callback.
template <Size S, class ReportError>
class ProgressAndErrorReporter {
 public:
  using ProgressCallback = std::function<void(const ProgressReport<S>&)>;

  // Starts the progress thread; its first report comes one interval from now.
  static Expected<ProgressAndErrorReporter, std::string> create(ProgressCallback report_progress,
                                                                std::chrono::nanoseconds interval,
                                                                ReportError report_error) {
    auto record = std::make_shared<ProgressRecord>();
    auto tick = [record = record.get(), report_progress = std::move(report_progress)] {
      report_progress(snapshot(*record));
    };
    auto thread = ProgressThread::start(record, interval, std::move(tick));
    if (!thread) return unexpected(std::move(thread.error()));
    return ProgressAndErrorReporter(std::move(record), std::move(report_error), std::move(*thread));
  }

  // One more entry measured, of size `event.size`.
  void report(SizeMeasured<S> event) const {
    progress_->counters.items.fetch_add(1, std::memory_order_relaxed);
    progress_->counters.total.fetch_add(event.size.get(), std::memory_order_relaxed);
  }
  // Hands the failure to the error callback, then counts it.
  void report(ErrorEncountered event) const {
    report_error_(std::move(event.report));
    progress_->counters.errors.fetch_add(1, std::memory_order_relaxed);
  }
  // Adds a multiply-linked file's link count and size.
  void report(HardlinkDetected<S> event) const {
    progress_->counters.linked.fetch_add(event.links, std::memory_order_relaxed);
    progress_->counters.shared.fetch_add(event.size.get(), std::memory_order_relaxed);
  }

  // Stops the progress thread and waits for it; no report is made after this returns.
  void destroy() { progress_reporter_handle_.stop(); }

  // The counters as they are now.
  ProgressReport<S> progress() const { return snapshot(*progress_); }

 private:
  ProgressAndErrorReporter(std::shared_ptr<ProgressRecord> progress, ReportError report_error,
                           ProgressThread handle)
      : progress_(std::move(progress)),
        report_error_(std::move(report_error)),
        progress_reporter_handle_(std::move(handle)) {}

  static ProgressReport<S> snapshot(const ProgressRecord& record) {
    const auto& c = record.counters;
    return ProgressReport<S>{
        c.items.load(std::memory_order_relaxed), S{c.total.load(std::memory_order_relaxed)},
        c.errors.load(std::memory_order_relaxed), c.linked.load(std::memory_order_relaxed),
        S{c.shared.load(std::memory_order_relaxed)}};
  }

  std::shared_ptr<ProgressRecord> progress_;
  ReportError report_error_;
  ProgressThread progress_reporter_handle_;
};

}  // namespace vorn
