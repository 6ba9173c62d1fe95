#pragma once
// Commands run with bind mounts made for them alone: each command gets a private mount
// namespace of its own, the mounts are made there before it starts and end with it, whatever
// becomes of the test, and the rest of the machine never sees them.
#include <optional>
#include <string>
#include <vector>

#include "e2e/run_vorn.hpp"

namespace vorn::test {

// `source` mounted on `target` with mount --bind (not recursive: mounts below `source` are
// not repeated).
struct BindMount {
  std::string source;
  std::string target;
};

// Why bind mounts cannot be made here (no unshare, no privilege for mount namespaces, no
// mount), or nothing when they can. Found out once per process.
std::optional<std::string> bind_mounts_unavailable();

// run_process(argv) in a fresh private mount namespace holding `mounts`, made in order. A
// mount that fails gives status 125 with mount's message on err.
RunResult run_with_mounts(const std::vector<BindMount>& mounts,
                          const std::vector<std::string>& argv);

}  // namespace vorn::test

// Skips the test, with the reason, where bind mounts cannot be made.
#define VORN_REQUIRE_BIND_MOUNTS()                                               \
  if (const auto why = ::vorn::test::bind_mounts_unavailable(); why.has_value()) \
  GTEST_SKIP() << *why
