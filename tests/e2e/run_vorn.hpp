#pragma once
// Runs a program as a child process and collects what it wrote and how it ended.
#include <optional>
#include <string>
#include <vector>

namespace vorn::test {

struct RunResult {
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
  int status = -1;  // the exit status, or 128 + the signal that ended the child
};

// Runs argv[0] (a path, not searched in PATH) with the arguments, feeding stdin_text on
// standard input and then closing it. An empty working_directory keeps the current one.
// extra_env holds "NAME=value" entries that are added to the environment or replace it.
// Both output streams are drained concurrently, so a child that fills one pipe while the
// other is unread cannot deadlock. A program that cannot be started gives status 127 and
// the reason in err. open_files, when given, is the child's limit on open descriptors
// (RLIMIT_NOFILE, soft and hard), set between fork and exec.
RunResult run_process(const std::vector<std::string>& argv, const std::string& stdin_text = "",
                      const std::string& working_directory = "",
                      const std::vector<std::string>& extra_env = {},
                      std::optional<unsigned long> open_files = std::nullopt);

// run_process on the built vorn binary.
RunResult run_vorn(std::vector<std::string> args, std::string stdin_text = "",
                   std::string working_directory = "", std::vector<std::string> extra_env = {},
                   std::optional<unsigned long> open_files = std::nullopt);

// run_vorn with standard output a pipe whose reader has already gone: every write to it
// fails with EPIPE. out is always empty.
RunResult run_vorn_into_closed_pipe(std::vector<std::string> args, std::string stdin_text = "");

// run_vorn with standard output a non-blocking pipe that the test starts to drain only after
// 300 ms, so that a long output fills it and a write fails with EAGAIN.
RunResult run_vorn_into_nonblocking_pipe(std::vector<std::string> args,
                                         std::string working_directory = "");

}  // namespace vorn::test
