/*
 * Tests the progress text, the reporter that counts events and calls back from a thread of its
 * own, and the status line on standard error. Events reported from one or many threads add to
 * shared counters, which the thread hands to the callback at each interval until destroy or the
 * destructor stops it. An interval of an hour stands for no tick at all and one of a millisecond
 * for many. Tests that print also share GLOBAL_STATUS_BOARD, which remembers the width of the
 * current line, so they clear it first.
 */
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "reporter/progress_and_error_reporter.hpp"
#include "reporter/status_board.hpp"

namespace vorn {
namespace {

using namespace std::chrono_literals;

// Sends file descriptor 2 to a temporary file while alive; text() returns what was written.
class StderrCapture {
 public:
  // Keeps a duplicate of the real descriptor for restoring. The flush comes before the switch, so
  // that text buffered earlier goes where it was meant to and not into the file.
  StderrCapture() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
    std::fflush(stderr);
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() {
    restore();
    std::fclose(file_);
  }
  // Ends the capture: what is written later goes to the real standard error again.
  std::string text() {
    restore();
    std::string out;
    // Descriptor 2 shared its offset with this file, which is therefore at the end of the captured
    // text.
    std::rewind(file_);
    // c is an int so that a byte 0xff stays distinct from EOF.
    for (int c; (c = std::fgetc(file_)) != EOF;) out += static_cast<char>(c);
    return out;
  }

 private:
  // Called by both text() and the destructor; the second call finds saved_ at -1 and does nothing.
  void restore() {
    if (saved_ < 0) return;
    // Must precede the switch back, or buffered output would miss the file.
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

// Waits, without a deadline of its own, until `done` holds; the test's timeout bounds it.
template <class F>
void wait_until(F done) {
  while (!done()) std::this_thread::sleep_for(1ms);
}

void no_error(ErrorReport) {}

static_assert(Reporter<ProgressAndErrorReporter<Bytes, void (*)(ErrorReport)>, Bytes>);
static_assert(Reporter<ProgressAndErrorReporter<Blocks, void (*)(ErrorReport)>, Blocks>);

TEST(ProgressText, ShowsOnlyTheNonZeroOptionalParts) {
  struct Case {
    ProgressReport<Bytes> report;
    std::string text;
  };
  // The fields are in the order items, total, errors, linked, shared, which is not the order of
  // the text: errors come third here but are printed last.
  const std::vector<Case> cases = {
      {{0, Bytes{0}, 0, 0, Bytes{0}}, "\r(scanned 0, total 0)"},
      {{12, Bytes{4096}, 0, 0, Bytes{0}}, "\r(scanned 12, total 4096)"},
      {{12, Bytes{4096}, 3, 0, Bytes{0}}, "\r(scanned 12, total 4096, erred 3)"},
      {{1, Bytes{2}, 0, 4, Bytes{0}}, "\r(scanned 1, total 2, linked 4)"},
      {{1, Bytes{2}, 0, 0, Bytes{5}}, "\r(scanned 1, total 2, shared 5)"},
      {{1, Bytes{2}, 3, 4, Bytes{5}}, "\r(scanned 1, total 2, linked 4, shared 5, erred 3)"},
      // Numbers are plain decimal, never scaled with units or grouped.
      {{1000000, Bytes{123456789012}, 0, 0, Bytes{0}}, "\r(scanned 1000000, total 123456789012)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.report.text(), c.text);
  EXPECT_EQ((ProgressReport<Blocks>{2, Blocks{8}, 0, 0, Blocks{0}}.text()),
            "\r(scanned 2, total 8)");
}

TEST(ProgressText, LongestTextFitsTheBufferExactly) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  const auto text = ProgressReport<Bytes>{max, Bytes{max}, max, max, Bytes{max}}.text();
  // Five numbers of 20 digits make 100, and the fixed text with its carriage return makes 45.
  EXPECT_EQ(text.size(), 145u);
  EXPECT_EQ(text,
            "\r(scanned 18446744073709551615, total 18446744073709551615, linked "
            "18446744073709551615, shared 18446744073709551615, erred 18446744073709551615)");
}

TEST(ProgressAndErrorReporter, CountsEveryEventFromManyThreads) {
  std::atomic<int> errors_seen{0};
  auto on_error = [&](ErrorReport r) {
    EXPECT_EQ(r.operation, Operation::ReadDirectory);
    errors_seen.fetch_add(1, std::memory_order_relaxed);
  };
  // With an hour between ticks the progress callback stays out of the way, and the counters are
  // read directly below.
  auto reporter = ProgressAndErrorReporter<Bytes, decltype(on_error)>::create(
      [](const ProgressReport<Bytes>&) {}, 1h, on_error);
  ASSERT_TRUE(reporter);
  constexpr std::uint64_t n = 100000;
  const auto& r = *reporter;
  tbb::parallel_for(std::uint64_t{0}, n, [&](std::uint64_t i) {
    r.report(SizeMeasured<Bytes>{Bytes{i}});
    if (i % 10 == 0) {
      r.report(ErrorEncountered{ErrorReport{Operation::ReadDirectory, "d", {}}});
    }
    if (i % 7 == 0) r.report(HardlinkDetected<Bytes>{3, Bytes{100}});
  });
  // Counts the multiples of 7 from 0 up to n - 1, rounding up because 0 is one of them: 100006 / 7
  // = 14286.
  const std::uint64_t hardlinks = (n + 6) / 7;
  // The items sum to n(n - 1) / 2 = 4999950000. Each hardlink event adds its link count of 3 and
  // its size of 100, giving 42858 and 1428600. A lost update in any counter would show here.
  EXPECT_EQ(reporter->progress(), (ProgressReport<Bytes>{n, Bytes{n * (n - 1) / 2}, n / 10,
                                                         3 * hardlinks, Bytes{100 * hardlinks}}));
  // parallel_for has returned, so all callbacks are done and relaxed counting is enough.
  EXPECT_EQ(errors_seen.load(), static_cast<int>(n / 10));
  reporter->destroy();
}

TEST(ProgressAndErrorReporter, ReportsPeriodicallyAndNeverAfterDestroy) {
  std::atomic<int> calls{0};
  std::atomic<std::uint64_t> last_items{0};
  auto reporter = ProgressAndErrorReporter<Blocks, void (*)(ErrorReport)>::create(
      [&](const ProgressReport<Blocks>& p) {
        // Stored before the call is counted, so whoever sees the count also sees the items of that
        // call or a later one.
        last_items.store(p.items);
        calls.fetch_add(1);
      },
      1ms, no_error);
  ASSERT_TRUE(reporter);
  reporter->report(SizeMeasured<Blocks>{Blocks{8}});
  reporter->report(SizeMeasured<Blocks>{Blocks{8}});
  wait_until([&] { return calls.load() >= 3; });
  EXPECT_EQ(last_items.load(), 2u);
  reporter->destroy();
  const int after_destroy = calls.load();
  // Long enough for about twenty more ticks if the thread were still running.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(calls.load(), after_destroy);
}

// A scan that ends before the first interval has passed: destroy wakes the thread at once
// (with an hour-long interval it would otherwise hang) and no status line is ever made.
TEST(ProgressAndErrorReporter, QuickScanShowsNoStatusLineAndStopsAtOnce) {
  std::atomic<int> calls{0};
  // Declared outside the block, so it also captures what the reporter might print while it is
  // destroyed.
  StderrCapture err;
  {
    auto reporter = ProgressAndErrorReporter<Bytes, void (*)(ErrorReport)>::create(
        [&](const ProgressReport<Bytes>&) { calls.fetch_add(1); }, 1h, no_error);
    ASSERT_TRUE(reporter);
    reporter->report(SizeMeasured<Bytes>{Bytes{1}});
    reporter->destroy();
  }
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(err.text(), "");
}

TEST(ProgressAndErrorReporter, WithoutDestroyTheDestructorStillStopsTheThread) {
  std::atomic<int> calls{0};
  {
    auto reporter = ProgressAndErrorReporter<Bytes, void (*)(ErrorReport)>::create(
        [&](const ProgressReport<Bytes>&) { calls.fetch_add(1); }, 1h, no_error);
    ASSERT_TRUE(reporter);
    // Moving takes over the running thread: events now go to `moved`, and leaving the block must
    // stop the thread once although both objects are destroyed.
    auto moved = std::move(*reporter);
    moved.report(SizeMeasured<Bytes>{Bytes{1}});
  }
  EXPECT_EQ(calls.load(), 0);
}

TEST(ProgressAndErrorReporter, ThrowingCallbackEndsThreadWithWarningOnDestroy) {
  std::atomic<bool> thrown{false};
  // Sets the remembered width to 0, so the expected text does not depend on earlier tests. It runs
  // before the capture starts, which keeps its own output out of the comparison.
  GLOBAL_STATUS_BOARD.clear_line(0);
  StderrCapture err;
  auto reporter = ProgressAndErrorReporter<Bytes, void (*)(ErrorReport)>::create(
      [&](const ProgressReport<Bytes>&) {
        thrown.store(true);
        throw std::runtime_error("callback failed");
      },
      1ms, no_error);
  ASSERT_TRUE(reporter);
  // Destroying earlier could stop the thread before its first tick, and then there would be no
  // failure to warn of.
  wait_until([&] { return thrown.load(); });
  reporter->destroy();
  // The exception must not leave the thread, which would end the program; it is told as a warning
  // once destroy is called. The two carriage returns are the clearing of a line of width 0.
  EXPECT_EQ(err.text(), "\r\r[warning] Failed to destroy the thread that reports progress\n");
}

TEST(ProgressAndErrorReporter, SpawnFailureTextNamesTheSystemError) {
  const std::system_error error(EAGAIN, std::generic_category());
  EXPECT_EQ(spawn_failure_text(error),
            "failed to spawn thread: Resource temporarily unavailable (os error 11)");
}

TEST(PrintProgress, RewritesTheStatusLineAndRecordsItsWidth) {
  StderrCapture err;
  // Here the capture is already running, so this call gives the first two carriage returns of the
  // expected text.
  GLOBAL_STATUS_BOARD.clear_line(0);
  print_progress(ProgressReport<Bytes>{3, Bytes{30}, 0, 0, Bytes{0}});
  // The leading carriage return counts as one column.
  EXPECT_EQ(GLOBAL_STATUS_BOARD.width(), 22u);
  print_progress(ProgressReport<Blocks>{4, Blocks{40}, 1, 0, Blocks{0}});
  EXPECT_EQ(GLOBAL_STATUS_BOARD.width(), 31u);
  GLOBAL_STATUS_BOARD.permanent_message("[error] x");
  EXPECT_EQ(GLOBAL_STATUS_BOARD.width(), 0u);
  // Each new line is preceded by a carriage return, as many spaces as the old width, and another
  // return. A permanent message clears in the same way but ends with a newline, so nothing remains
  // to erase and the width falls to 0.
  EXPECT_EQ(err.text(),
            "\r\r"
            "\r\r\r(scanned 3, total 30)"
            "\r" +
                std::string(22, ' ') +
                "\r\r(scanned 4, total 40, erred 1)"
                "\r" +
                std::string(31, ' ') + "\r[error] x\n");
}

TEST(PrintProgress, ReporterWithThePrintingCallbackWritesStatusLines) {
  GLOBAL_STATUS_BOARD.clear_line(0);
  StderrCapture err;
  auto reporter = ProgressAndErrorReporter<Bytes, void (*)(ErrorReport)>::create(
      print_progress<Bytes>, 1ms, no_error);
  ASSERT_TRUE(reporter);
  reporter->report(SizeMeasured<Bytes>{Bytes{7}});
  // A width other than 0 means that the thread has printed at least one line.
  wait_until([] { return GLOBAL_STATUS_BOARD.width() != 0; });
  // The thread has to be stopped before the line is cleared, or it could draw another one
  // afterwards.
  reporter->destroy();
  GLOBAL_STATUS_BOARD.clear_line(0);
  const auto text = err.text();
  // How often the line was rewritten depends on timing, so just the start and the end are
  // compared. The end shows the last line wiped with 21 spaces, its 20 characters and the carriage
  // return.
  EXPECT_TRUE(text.starts_with("\r\r\r(scanned 1, total 7)")) << text;
  EXPECT_TRUE(text.ends_with("\r(scanned 1, total 7)\r" + std::string(21, ' ') + "\r")) << text;
}

}  // namespace
}  // namespace vorn
