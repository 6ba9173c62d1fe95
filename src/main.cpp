// Entry: parse, run, and turn the outcome into an exit status.
#include <csignal>
#include <cstdio>
#include <string>
#include <variant>

#include "app.hpp"
#include "args.hpp"

namespace {
void write_all(std::FILE* f, const std::string& s) {
  if (!s.empty()) std::fwrite(s.data(), 1, s.size(), f);
  std::fflush(f);
}
}  // namespace

int main(int argc, char** argv) {
  // A closed standard output must surface as a write error, not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  auto parsed = vorn::parse_args(argc, argv);
  if (auto* exit = std::get_if<vorn::ParseExit>(&parsed)) {
    write_all(stdout, exit->out);
    write_all(stderr, exit->err);
    return exit->status;
  }
  auto result = vorn::App(std::get<vorn::Args>(std::move(parsed))).run();
  if (!result) {
    write_all(stderr, "[error] " + vorn::to_string(result.error()) + "\n");
    return vorn::exit_status(result.error());
  }
  return 0;
}
