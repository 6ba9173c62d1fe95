// Standard output that cannot take the product: a pipe whose reader went away ends a run
// quietly (as `vorn | head` expects), whatever the product; a full device or a closed
// descriptor is an error, a SerializationFailure for a document or an export.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/run_vorn.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::run_process;
using test::run_vorn_into_closed_pipe;
using test::TempTree;

// A tree whose chart is longer than a pipe's buffer, so that a reader that stops early
// really leaves the writer facing a closed pipe.
class OutputFault : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 400; ++i) tree_.file("d/f" + std::to_string(i), 1000 + i);
  }
  std::vector<std::string> chart_of_tree() const {
    return {"--min-ratio=0", "--total-width=300", tree_.path("d")};
  }
  // Runs vorn through the shell with standard output sent to `sink` (shell syntax), and
  // reports vorn's own exit status on standard error as "status=N".
  test::RunResult through_shell(std::vector<std::string> args, const std::string& sink,
                                const std::string& stdin_text = "") {
    std::vector<std::string> argv{
        "/bin/sh", "-c", "{ \"$0\" \"$@\"; echo \"status=$?\" >&2; } " + sink, VORN_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, stdin_text);
  }
  TempTree tree_;
};

TEST_F(OutputFault, ChartIntoAClosedPipeEndsQuietly) {
  const auto r = run_vorn_into_closed_pipe(chart_of_tree());
  EXPECT_EQ(r.err, "\r\r");
  EXPECT_EQ(r.status, 0);
}

TEST_F(OutputFault, ChartThroughHeadEndsQuietly) {
  const auto r = through_shell(chart_of_tree(), "| head -n 1");
  EXPECT_EQ(r.err, "\r\rstatus=0\n");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
}

TEST_F(OutputFault, ChartIntoAFullDeviceIsAnError) {
  const auto r = through_shell(chart_of_tree(), "> /dev/full");
  EXPECT_EQ(r.err,
            "\r\r[error] Failed to write the chart to stdout: No space left on device (os error "
            "28)\nstatus=1\n");
}

// A bar a trillion columns wide cannot be allocated: the run ends with a message, not an abort.
TEST_F(OutputFault, AnImpossibleWidthIsAnErrorNotACrash) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's allocator aborts instead of failing the allocation";
#endif
  const auto r = test::run_vorn({"--column-width", "30", "1000000000000", tree_.path("d")});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "\r\r[error] Out of memory\n");
  EXPECT_EQ(r.status, 1);
}

// A document or an export whose reader went away ends as the chart does; one that cannot be
// written otherwise is a SerializationFailure.
TEST_F(OutputFault, DocumentsAndExportsEndQuietlyOnlyForAReaderThatWentAway) {
  for (const char* product : {"--json-output", "--ncdu-output"}) {
    SCOPED_TRACE(product);
    const std::vector<std::string> args{product, tree_.path("d")};
    const auto closed = run_vorn_into_closed_pipe(args);
    EXPECT_EQ(closed.err, "\r\r");
    EXPECT_EQ(closed.status, 0);
    const auto head = through_shell(args, "| head -c 100");
    EXPECT_EQ(head.err, "\r\rstatus=0\n");
    EXPECT_EQ(head.out.size(), 100u);
    const auto full = through_shell(args, "> /dev/full");
    EXPECT_EQ(full.err,
              "\r\r[error] SerializationFailure: No space left on device (os error 28)\n"
              "status=2\n");
    const auto no_output = through_shell(args, ">&-");
    EXPECT_EQ(no_output.err,
              "\r\r[error] SerializationFailure: Bad file descriptor (os error 9)\nstatus=2\n");
  }
}

// An output descriptor inherited in non-blocking mode is waited for, not given up on.
TEST_F(OutputFault, ChartIntoANonBlockingPipeIsWhole) {
  const auto r = test::run_vorn_into_nonblocking_pipe(chart_of_tree());
  EXPECT_EQ(r.err, "\r\r");
  EXPECT_EQ(r.status, 0);
  const auto normal = test::run_vorn(chart_of_tree());
  EXPECT_GT(normal.out.size(), 65536u) << "the chart must be longer than a pipe holds";
  // Compared whole, but not printed: the texts are long.
  EXPECT_TRUE(r.out == normal.out) << r.out.size() << " bytes instead of " << normal.out.size();
}

// A non-blocking standard output makes the writer wait for the reader, not give up.
TEST_F(OutputFault, JsonIntoANonBlockingPipeIsWhole) {
  for (int i = 0; i < 2000; ++i) tree_.file("d/more/g" + std::to_string(i), 0);
  auto args = chart_of_tree();
  args.push_back("--json-output");
  const auto r = test::run_vorn_into_nonblocking_pipe(args);
  EXPECT_EQ(r.err, "\r\r");
  EXPECT_EQ(r.status, 0);
  const auto normal = test::run_vorn(args);
  EXPECT_GT(normal.out.size(), 65536u) << "the document must be longer than a pipe holds";
  // Compared whole, but not printed: the texts are long.
  EXPECT_TRUE(r.out == normal.out) << r.out.size() << " bytes instead of " << normal.out.size();
}

// A chart drawn from a document meets its output as a scanned one does.
TEST_F(OutputFault, ChartFromJson) {
  const std::string document =
      R"({"schema-version":"2026-04-02","unit":"bytes","tree":)"
      R"({"name":"a","size":10,"children":[{"name":"b","size":5,"children":[]}]}})";
  const auto closed = run_vorn_into_closed_pipe({"--json-input"}, document);
  EXPECT_EQ(closed.err, "");
  EXPECT_EQ(closed.status, 0);
  const auto full = through_shell({"--json-input"}, "> /dev/full", document);
  EXPECT_EQ(full.err,
            "[error] Failed to write the chart to stdout: No space left on device (os error "
            "28)\nstatus=1\n");
}

}  // namespace
}  // namespace vorn
