// The scan-and-show run as a user sees it: a tree made for the test, the chart on standard
// output, the error lines and the status-line clearing on standard error, the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/run_vorn.hpp"
#include "e2e/scan_support.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::exact_chart;
using test::run_vorn;
using test::scan_both_ways;
using test::TempTree;

// t/a/f1 (1000), t/a/b/f2 (3000), t/c/f3 (500), t/link -> a: with 4096-byte directories,
// t/a/b = 7096, t/a = 12192, t/c = 4596, t/link = 1 and t = 20885.
class ScanChart : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.file("t/a/f1", 1000);
    tree_.file("t/a/b/f2", 3000);
    tree_.file("t/c/f3", 500);
    tree_.symlink("a", "t/link");
  }
  // Scans from the tree's root, so that names in the chart do not hold the random root.
  test::RunResult scan(std::vector<std::string> options, std::vector<std::string> paths) {
    auto args = exact_chart(std::move(options));
    args.insert(args.end(), paths.begin(), paths.end());
    return scan_both_ways(args, tree_.root());
  }
  TempTree tree_;
};

TEST_F(ScanChart, DrawsApparentSizesWithTheSymlinkAsALeaf) {
  VORN_REQUIRE_4096_BYTE_DIRECTORIES(tree_.root());
  const auto r = scan({"--min-ratio=0"}, {"t"});
  EXPECT_EQ(r.out,
            "    1   ┌──link  │                                     │  0%\n"
            "  500   │ ┌──f3  │█░░░░░░░                             │  2%\n"
            " 4596   ├─┴c     │████████                             │ 22%\n"
            " 1000   │ ┌──f1  │██░░░░░░░░░░░░░░░░░░░░               │  5%\n"
            " 3000   │ │ ┌──f2│█████▒▒▒▒▒▒▒▒░░░░░░░░░               │ 14%\n"
            " 7096   │ ├─┴b   │█████████████░░░░░░░░░               │ 34%\n"
            "12192   ├─┴a     │██████████████████████               │ 58%\n"
            "20885 ┌─┴t       │█████████████████████████████████████│100%\n");
  // Without a progress line and without errors, the final clearing is all there is.
  EXPECT_EQ(r.err, "\r\r");
  EXPECT_EQ(r.status, 0);
}

TEST_F(ScanChart, TopDownAndRightAlignedBars) {
  VORN_REQUIRE_4096_BYTE_DIRECTORIES(tree_.root());
  const auto r = scan({"--top-down", "--align-right"}, {"t"});
  // The default ratio of 1% drops the 1-byte link.
  EXPECT_EQ(r.out,
            "20885 └─┬t       │█████████████████████████████████████│100%\n"
            "12192   ├─┬a     │               ██████████████████████│ 58%\n"
            " 7096   │ ├─┬b   │               ░░░░░░░░░█████████████│ 34%\n"
            " 3000   │ │ └──f2│               ░░░░░░░░░▒▒▒▒▒▒▒▒█████│ 14%\n"
            " 1000   │ └──f1  │               ░░░░░░░░░░░░░░░░░░░░██│  5%\n"
            " 4596   └─┬c     │                             ████████│ 22%\n"
            "  500     └──f3  │                             ░░░░░░░█│  2%\n");
  EXPECT_EQ(r.err, "\r\r");
  EXPECT_EQ(r.status, 0);
}

TEST_F(ScanChart, CullingKeepsTheSizesOfParents) {
  VORN_REQUIRE_4096_BYTE_DIRECTORIES(tree_.root());
  const auto r = scan({"--min-ratio=0.3", "--max-depth=inf"}, {"t"});
  EXPECT_EQ(r.out,
            " 7096     ┌──b│██████████████░░░░░░░░░                 │ 34%\n"
            "12192   ┌─┴a  │███████████████████████                 │ 58%\n"
            "20885 ┌─┴t    │████████████████████████████████████████│100%\n");
}

// Two files of 2^63 - 1 apparent bytes make every total above them wrap past 2^64, down to
// a few hundred bytes: the cull then keeps every node, whatever the scan saw on its way.
TEST(ScanWrap, AWrappedTotalCullsAsTheFinalTotalSays) {
  if (::access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "needs a writable /dev/shm";
  TempTree tree("/dev/shm");
  try {
    tree.sparse("w/huge/a", 9223372036854775807u);
    tree.sparse("w/huge/b", 9223372036854775807u);
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "/dev/shm does not take files of 2^63 - 1 bytes";
  }
  for (int d = 0; d < 6; ++d) {
    for (int f = 0; f < 4; ++f) {
      tree.file("w/s" + std::to_string(d) + "/f" + std::to_string(f), 100 + 10 * f);
    }
  }
  for (const char* paths : {"w", "w w/s0"}) {
    SCOPED_TRACE(paths);
    std::vector<std::string> args{"--quantity=apparent-size", "--bytes-format=plain",
                                  "--total-width=60", "--max-depth=inf"};
    for (std::string_view p = paths; !p.empty();) {
      const auto space = p.find(' ');
      args.emplace_back(p.substr(0, space));
      p = space == std::string_view::npos ? std::string_view() : p.substr(space + 1);
    }
    auto culled = args;
    culled.push_back("--min-ratio=0.01");
    auto kept = args;
    kept.push_back("--min-ratio=0");
    const auto with_cull = scan_both_ways(culled, tree.root());
    EXPECT_EQ(with_cull.out, scan_both_ways(kept, tree.root()).out);
    EXPECT_EQ(with_cull.err, "\r\r");
    EXPECT_NE(with_cull.out.find("f0"), std::string::npos);
  }
}

TEST_F(ScanChart, SeveralPathsAreJoinedUnderTotalAndCutToTheDepth) {
  VORN_REQUIRE_4096_BYTE_DIRECTORIES(tree_.root());
  const auto one = scan({"--max-depth=1"}, {"t", "t/a"});
  EXPECT_EQ(one.out, "33077 ┌──(total)│██████████████████████████████████████│100%\n");
  EXPECT_EQ(one.err, "\r\r");
  EXPECT_EQ(one.status, 0);

  const auto two = scan({"--max-depth=2"}, {"t", "t/a"});
  EXPECT_EQ(two.out,
            "12192   ┌──t/a  │██████████████                        │ 37%\n"
            "20885   ├──t    │████████████████████████              │ 63%\n"
            "33077 ┌─┴(total)│██████████████████████████████████████│100%\n");
}

TEST_F(ScanChart, TheSamePathTwiceDoublesTheTotal) {
  VORN_REQUIRE_4096_BYTE_DIRECTORIES(tree_.root());
  const auto r = scan({"--max-depth=2"}, {"t/c", "t/c"});
  EXPECT_EQ(r.out,
            "4596   ┌──t/c  │████████████████████                   │ 50%\n"
            "4596   ├──t/c  │████████████████████                   │ 50%\n"
            "9192 ┌─┴(total)│███████████████████████████████████████│100%\n");
}

TEST_F(ScanChart, NoSortKeepsTheArgumentOrder) {
  VORN_REQUIRE_4096_BYTE_DIRECTORIES(tree_.root());
  // The first argument is drawn next to the root, as the largest child is when sorted.
  const auto r = scan({"--max-depth=2", "--no-sort"}, {"t/c", "t/a"});
  EXPECT_EQ(r.out,
            "12192   ┌──t/a  │████████████████████████████          │ 73%\n"
            " 4596   ├──t/c  │██████████                            │ 27%\n"
            "16788 ┌─┴(total)│██████████████████████████████████████│100%\n");
  const auto sorted = scan({"--max-depth=2"}, {"t/c", "t/a"});
  EXPECT_EQ(sorted.out,
            " 4596   ┌──t/c  │██████████                            │ 27%\n"
            "12192   ├──t/a  │████████████████████████████          │ 73%\n"
            "16788 ┌─┴(total)│██████████████████████████████████████│100%\n");
}

TEST_F(ScanChart, WithoutAPathScansTheWorkingDirectory) {
  VORN_REQUIRE_4096_BYTE_DIRECTORIES(tree_.root());
  const auto r = scan_both_ways(exact_chart({"--max-depth=1"}), tree_.path("t/c"));
  EXPECT_EQ(r.out, "4596 ┌──.│█████████████████████████████████████████████│100%\n");
  EXPECT_EQ(r.err, "\r\r");
  EXPECT_EQ(r.status, 0);
}

TEST_F(ScanChart, AMissingPathIsOneErrorLineAndNotAFailure) {
  const auto r = scan({"--min-ratio=0"}, {"t/c/f3", "missing"});
  EXPECT_EQ(r.out,
            "  0   ┌──missing│                                      │  0%\n"
            "500   ├──t/c/f3 │██████████████████████████████████████│100%\n"
            "500 ┌─┴(total)  │██████████████████████████████████████│100%\n");
  // The error line is preceded by the clearing of a status line of width 0, and the run ends
  // with the final clearing.
  EXPECT_EQ(r.err,
            "\r\r[error] symlink_metadata \"missing\": No such file or directory (os error 2)\n"
            "\r\r");
  EXPECT_EQ(r.status, 0);
}

TEST_F(ScanChart, EveryPathMissingStillSucceeds) {
  const auto r = scan({}, {"gone"});
  EXPECT_EQ(r.err,
            "\r\r[error] symlink_metadata \"gone\": No such file or directory (os error 2)\n"
            "\r\r");
  EXPECT_EQ(r.status, 0);
}

TEST_F(ScanChart, FifteenThreadsDrawTheSameChartAsOne) {
  // A wider tree than the fixture's, so that fifteen workers really share the work.
  for (int d = 0; d < 30; ++d) {
    for (int f = 0; f < 20; ++f) {
      tree_.file("t/wide/d" + std::to_string(d) + "/f" + std::to_string(f), 100 * d + f);
    }
  }
  auto args = exact_chart({"--min-ratio=0", "--max-depth=inf", "t"});
  auto one = args;
  one.insert(one.begin(), "--threads=1");
  auto fifteen = args;
  fifteen.insert(fifteen.begin(), "--threads=15");
  const auto a = run_vorn(one, "", tree_.root());
  const auto b = run_vorn(fifteen, "", tree_.root());
  EXPECT_EQ(a.status, 0);
  EXPECT_NE(a.out.find("wide"), std::string::npos);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
}

TEST(ScanDriver, AutoThreadsOnThisMachineWarnsOfNoRotatingDisk) {
  // The temporary directory lies on a virtio disk, which reports itself as rotational while
  // the virtual disk is not; no warning may appear.
  TempTree tree;
  tree.file("f", 10);
  const auto r = run_vorn({"--threads=auto", tree.root()});
  EXPECT_EQ(r.err, "\r\r");
  EXPECT_EQ(r.status, 0);
}

TEST(ScanDriver, ThreeThreadsWork) {
  TempTree tree;
  tree.file("d/f", 10);
  const auto r = run_vorn(exact_chart({"--threads=3", "--min-ratio=0", "d"}), "", tree.root());
  EXPECT_EQ(r.err, "\r\r");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("┌─┴d"), std::string::npos);
}

TEST(ScanDriver, BlockCountsIgnoreTheByteFormat) {
  TempTree tree;
  tree.file("d/f", 100000);
  struct stat dir_st {};
  struct stat file_st {};
  ASSERT_EQ(::lstat(tree.path("d").c_str(), &dir_st), 0);
  ASSERT_EQ(::lstat(tree.path("d/f").c_str(), &file_st), 0);
  const auto r = scan_both_ways(
      {"--quantity=block-count", "--bytes-format=binary", "--total-width=40", "d"}, tree.root());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "\r\r");
  // Plain decimal block counts: no unit letter, and no room kept for one.
  const auto file = std::to_string(file_st.st_blocks);
  const auto total = std::to_string(dir_st.st_blocks + file_st.st_blocks);
  ASSERT_EQ(file.size(), total.size()) << "the layout below assumes equal widths";
  const auto last_line = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
  EXPECT_EQ(r.out.rfind(file + "   ┌──f", 0), 0u) << r.out;
  EXPECT_EQ(last_line.rfind(total + " ┌─┴d  │", 0), 0u) << r.out;
}

TEST(ScanDriver, JsonInputIgnoresTheThreadCount) {
  const auto r = run_vorn({"--json-input", "--threads=4", "--total-width=40"},
                          R"({"schema-version":"2026-04-02","unit":"blocks","tree":)"
                          R"({"name":"a","size":10,"children":[]}})");
  EXPECT_EQ(r.out, "10 ┌──a│███████████████████████████│100%\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// On a terminal a name cannot drive it: control characters are written escaped. Through a
// pipe, names are written as they are.
TEST(ScanDriver, ControlCharactersAreEscapedOnATerminalOnly) {
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script is not installed";
  TempTree tree;
  tree.file("d/a\x1b[31mred", 0);
  const auto piped = run_vorn({"--total-width=60", "--min-ratio=0", "d"}, "", tree.root());
  EXPECT_NE(piped.out.find("a\x1b[31mred"), std::string::npos) << piped.out;
  // script runs the command on a new pseudo-terminal and copies what it shows.
  const auto shown = test::run_process(
      {"/usr/bin/script", "-qec",
       std::string(VORN_BINARY) + " --color=never --total-width=60 --min-ratio=0 d", "/dev/null"},
      "", tree.root());
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("a\\u{1b}[31mred"), std::string::npos) << shown.out;
}

// /dev/pts is a file system of its own inside /dev on Linux.
TEST(ScanDriver, OneFileSystemDoesNotListOtherDevices) {
  struct stat dev {};
  struct stat pts {};
  struct stat ptmx {};
  if (::lstat("/dev", &dev) != 0 || ::lstat("/dev/pts", &pts) != 0 ||
      ::lstat("/dev/pts/ptmx", &ptmx) != 0 || dev.st_dev == pts.st_dev) {
    GTEST_SKIP() << "/dev/pts is not a separate file system here";
  }
  const std::vector<std::string> args{"--json-output", "--min-ratio=0", "--max-depth=3", "/dev"};
  const auto all = run_vorn(args);
  // Other tests open terminals meanwhile, so which entries /dev/pts holds varies.
  EXPECT_NE(all.out.find(R"({"name":"pts","size":0,"children":[{"name":")"), std::string::npos);
  auto one_args = args;
  one_args.push_back("--one-file-system");
  const auto one = run_vorn(one_args);
  EXPECT_EQ(one.status, 0);
  EXPECT_NE(one.out.find(R"({"name":"pts","size":0,"children":[]})"), std::string::npos);
}

}  // namespace
}  // namespace vorn
