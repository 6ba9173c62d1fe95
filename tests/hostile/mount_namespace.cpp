#include "hostile/mount_namespace.hpp"

#include <unistd.h>

#include "support/temp_tree.hpp"

namespace vorn::test {

namespace {

constexpr const char* kUnshare = "/usr/bin/unshare";

// Run by sh inside the new namespace: the mounts as pairs up to "--", then the command.
constexpr const char* kMountThenRun =
    "while [ \"$1\" != -- ]; do mount --bind \"$1\" \"$2\" || exit 125; shift 2; done; "
    "shift; exec \"$@\"";

}  // namespace

RunResult run_with_mounts(const std::vector<BindMount>& mounts,
                          const std::vector<std::string>& argv) {
  // Private propagation: nothing mounted inside reaches the namespace the test runs in.
  std::vector<std::string> words{kUnshare,  "--mount", "--propagation", "private",
                                 "/bin/sh", "-c",      kMountThenRun,   "sh"};
  for (const auto& m : mounts) words.insert(words.end(), {m.source, m.target});
  words.emplace_back("--");
  words.insert(words.end(), argv.begin(), argv.end());
  return run_process(words);
}

std::optional<std::string> bind_mounts_unavailable() {
  static const std::optional<std::string> why = []() -> std::optional<std::string> {
    if (::access(kUnshare, X_OK) != 0) return std::string("needs ") + kUnshare;
    const test::TempTree t;
    t.dir("source");
    t.dir("target");
    const auto r = run_with_mounts({{t.path("source"), t.path("target")}}, {"/bin/true"});
    if (r.status == 0) return std::nullopt;
    std::string message = r.err;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return "cannot bind-mount in a private mount namespace here (status " +
           std::to_string(r.status) + "): " + message;
  }();
  return why;
}

}  // namespace vorn::test
