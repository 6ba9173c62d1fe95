/*
 * Checks the text made from an error report and the reporter that forwards failures alone. The
 * text is compared for system errors, for a directory cycle and for an error from another
 * category. The reporter is given one event of each of three kinds, and its callback, a plain
 * function, notes the paths it receives through a global pointer.
 */
#include "reporter/error_report.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <string>
#include <vector>

#include "reporter/error_only_reporter.hpp"

namespace vorn {
namespace {

TEST(ErrorLine, NamesOperationQuotedPathAndSystemError) {
  struct Case {
    Operation op;
    std::string path;
    int error;
    std::string line;
  };
  // Paths are quoted and escaped, so that a quote in a name cannot be taken for the end of the
  // path and a byte that is not UTF-8 stays visible: 0xff is shown as \xFF.
  const std::vector<Case> cases = {
      {Operation::SymlinkMetadata, "missing", ENOENT,
       "[error] symlink_metadata \"missing\": No such file or directory (os error 2)"},
      {Operation::ReadDirectory, "a/\"b\"", EACCES,
       "[error] read_dir \"a/\\\"b\\\"\": Permission denied (os error 13)"},
      {Operation::AccessEntry, std::string("d\xff", 2), EIO,
       "[error] access entry \"d\\xFF\": Input/output error (os error 5)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        error_line(ErrorReport{c.op, c.path, std::error_code(c.error, std::generic_category())}),
        c.line);
  }
}

// With an ancestor set, the line tells of the cycle and the error code, empty here, is not shown.
// The ancestor is escaped like the path.
TEST(ErrorLine, ACycleNamesTheDirectoryAndTheAncestorItRepeats) {
  EXPECT_EQ(error_line(ErrorReport{.operation = Operation::EnterDirectory,
                                   .path = "r/a/b",
                                   .error = {},
                                   .ancestor = std::string_view("r/\xff", 3)}),
            "[error] enter_dir \"r/a/b\": directory cycle, the same directory as \"r/\\xFF\"");
}

TEST(ErrorLine, NonSystemErrorShowsItsOwnMessageOnly) {
  // A code from the future category holds no system error number, so the "(os error N)" ending
  // must not appear.
  const auto code = std::make_error_code(std::future_errc::broken_promise);
  EXPECT_EQ(error_line(ErrorReport{Operation::ReadDirectory, "x", code}),
            "[error] read_dir \"x\": " + code.message());
}

// The callback type is a bare function pointer, which can capture nothing, so the list is reached
// through this global.
std::vector<std::string>* g_seen = nullptr;
void remember(ErrorReport r) {
  // Copies the path, so the list does not depend on how long the report's text lives.
  g_seen->push_back(std::string(r.path));
}

static_assert(Reporter<ErrorOnlyReporter<void (*)(ErrorReport)>, Bytes>);
static_assert(Reporter<ErrorOnlyReporter<void (*)(ErrorReport)>, Blocks>);

TEST(ErrorOnlyReporter, PassesOnlyFailuresToTheCallback) {
  std::vector<std::string> seen;
  g_seen = &seen;
  const ErrorOnlyReporter<void (*)(ErrorReport)> reporter{remember};
  reporter.report(SizeMeasured<Bytes>{Bytes{4}});
  reporter.report(HardlinkDetected<Bytes>{3, Bytes{4}});
  // The error code is empty, yet the event is passed on: its type decides, not the code.
  reporter.report(ErrorEncountered{{Operation::AccessEntry, "dir", std::error_code()}});
  EXPECT_EQ(seen, std::vector<std::string>{"dir"});
  // `seen` ends with this test, so the pointer must not outlive it.
  g_seen = nullptr;
}

}  // namespace
}  // namespace vorn
