/*
 * Drives a periodic callback on a background thread and, separately, formats scan counters into a
 * status line that overwrites itself by starting with a carriage return. The thread and its owner
 * share one record, which holds the stop flag, the mutex and condition variable behind it, and a
 * mark for a callback that threw. Starting hands the thread its own reference to that record;
 * stopping sets the flag, wakes the thread, joins it and only then reads the mark.
 */
#include "reporter/progress_and_error_reporter.hpp"

#include <charconv>

#include "reporter/status_board.hpp"
#include "util/utf8.hpp"

namespace vorn {
namespace {

// Five 20-digit numbers with every optional part present.
constexpr std::size_t kLongestProgressText = 145;

void append_number(std::string& out, std::uint64_t n) {
  char digits[20];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  (void)ec;  // 20 digits always hold a 64-bit number
  out.append(digits, end);
}

void append_part(std::string& out, std::string_view label, std::uint64_t n) {
  out += label;
  append_number(out, n);
}

void run_progress_thread(std::shared_ptr<ProgressRecord> record, std::chrono::nanoseconds interval,
                         std::function<void()> tick) {
  auto stopped = [&] { return record->stopped.load(std::memory_order_relaxed); };
  try {
    for (;;) {
      {
        std::unique_lock lock(record->mutex);
        // The predicate is tested before the first wait and after each wake-up, so a spurious
        // wake-up causes no early tick. A timeout yields false and falls through to the tick,
        // which runs unlocked so that stop() can set the flag meanwhile.
        if (record->wake.wait_for(lock, interval, stopped)) return;
      }
      tick();
    }
  } catch (...) {
    // A throwing callback ends the thread; destroy() then reports it.
    record->abnormal_end.store(true, std::memory_order_relaxed);
  }
}

}  // namespace

std::string progress_text(std::uint64_t items, std::uint64_t total, std::uint64_t errors,
                          std::uint64_t linked, std::uint64_t shared) {
  std::string out;
  // Labels and punctuation take 45 characters and five 20-digit numbers 100, so the text never
  // outgrows this reservation.
  out.reserve(kLongestProgressText);
  append_part(out, "\r(scanned ", items);
  append_part(out, ", total ", total);
  // Zero counts are left out from here on: 3 items, total 4096 and 1 error give "(scanned 3, total
  // 4096, erred 1)".
  if (linked != 0) append_part(out, ", linked ", linked);
  if (shared != 0) append_part(out, ", shared ", shared);
  if (errors != 0) append_part(out, ", erred ", errors);
  out += ')';
  return out;
}

template <Size S>
void print_progress(const ProgressReport<S>& report) {
  const auto text = report.text();
  // The leading carriage return counts as one column, as the line's erasing expects.
  GLOBAL_STATUS_BOARD.temporary_message(text, display_width(text));
}

template void print_progress<Bytes>(const ProgressReport<Bytes>&);
template void print_progress<Blocks>(const ProgressReport<Blocks>&);
template void print_progress<Items>(const ProgressReport<Items>&);

std::string spawn_failure_text(const std::system_error& error) {
  std::string out = "failed to spawn thread: ";
  out += error.code().message();
  out += " (os error ";
  append_number(out, static_cast<std::uint64_t>(error.code().value()));
  out += ')';
  return out;
}

Expected<ProgressThread, std::string> ProgressThread::start(std::shared_ptr<ProgressRecord> record,
                                                            std::chrono::nanoseconds interval,
                                                            std::function<void()> tick) {
  ProgressThread result;
  try {
    // The record is copied, not moved, because the result needs it too once the thread has
    // started.
    result.thread_ = std::thread(run_progress_thread, record, interval, std::move(tick));
  } catch (const std::system_error& e) {
    return unexpected(spawn_failure_text(e));
  }
  result.record_ = std::move(record);
  return result;
}

ProgressThread& ProgressThread::operator=(ProgressThread&& other) noexcept {
  if (this != &other) {
    // Assigning over a joinable std::thread terminates the program, and stopping needs the old
    // record, so this comes first.
    stop();
    record_ = std::move(other.record_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

void ProgressThread::stop() {
  // Makes a repeated stop, or one on a moved-from object, do nothing.
  if (!thread_.joinable()) return;
  {
    // Under the mutex, so the thread cannot miss the wake-up between its check and its wait.
    std::lock_guard lock(record_->mutex);
    record_->stopped.store(true, std::memory_order_relaxed);
  }
  record_->wake.notify_all();
  bool abnormal = false;
  try {
    thread_.join();
  } catch (const std::system_error&) {
    abnormal = true;
    thread_.detach();
  }
  if (abnormal || record_->abnormal_end.load(std::memory_order_relaxed)) {
    GLOBAL_STATUS_BOARD.permanent_message(
        "[warning] Failed to destroy the thread that reports progress");
  }
  record_.reset();
}

}  // namespace vorn
