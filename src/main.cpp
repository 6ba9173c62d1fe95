// Entry: parse, run, and turn the outcome into an exit status.
#include <unistd.h>

#include <csignal>
#include <string>
#include <variant>

#include "app.hpp"
#include "args.hpp"
#include "util/fd_write.hpp"

int main(int argc, char** argv) {
  // A closed standard output must surface as a write error, not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  auto parsed = vorn::parse_args(argc, argv);
  if (auto* exit = std::get_if<vorn::ParseExit>(&parsed)) {
    vorn::write_all(STDOUT_FILENO, exit->out);
    vorn::write_all(STDERR_FILENO, exit->err);
    return exit->status;
  }
  auto result = vorn::App(std::get<vorn::Args>(std::move(parsed))).run();
  if (!result) {
    vorn::write_all(STDERR_FILENO, "[error] " + vorn::to_string(result.error()) + "\n");
    return vorn::exit_status(result.error());
  }
  return 0;
}
