// --threads as the operating system sees it: the number of threads of the running process,
// sampled while it scans, is the pool's workers plus the idle main thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_vorn.hpp"
#include "e2e/scan_support.hpp"

namespace vorn {
namespace {

using test::run_process;

class ThreadCount : public test::FiveThousandEntries {
 protected:
  // The largest thread count seen while vorn scans the tree `times` times.
  static std::string most_threads(const std::string& threads, int times) {
    std::vector<std::string> argv{
        "/bin/sh",
        "-c",
        "\"$0\" \"$@\" >/dev/null 2>&1 & pid=$!; most=0; "
        "while kill -0 $pid 2>/dev/null; do "
        "n=$(ls /proc/$pid/task 2>/dev/null | wc -l); [ \"$n\" -gt \"$most\" ] && most=$n; "
        "done; wait $pid; echo \"status=$? most=$most\"",
        VORN_BINARY,
        "--threads=" + threads,
        "--max-depth=1"};
    for (int i = 0; i < times; ++i) argv.push_back("d");
    const auto r = run_process(argv, "", tree_->root());
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
};

TEST_F(ThreadCount, OneThreadScansAlone) {
  // One worker, the scanning thread itself; the other thread is main, waiting for it.
  EXPECT_EQ(most_threads("1", 60), "status=0 most=2\n");
}

TEST_F(ThreadCount, AFixedCountIsExact) {
  EXPECT_EQ(most_threads("3", 120), "status=0 most=4\n");
}

}  // namespace
}  // namespace vorn
