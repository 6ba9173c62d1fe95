// The ncdu export format end to end, with the peers that speak it: exports written by ncdu and
// gdu draw the chart of a scan of the same tree, vorn's export is read back by ncdu, gdu and
// vorn, and bad exports end a run with a message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <linux/magic.h>

#include <string>
#include <vector>

#include "e2e/run_vorn.hpp"
#include "e2e/scan_support.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::run_process;
using test::run_vorn;
using testing::TempTree;

bool installed(const char* path) {
  return ::access(path, X_OK) == 0;
}

#define VORN_REQUIRE_PEER(path) \
  if (!installed(path)) GTEST_SKIP() << path << " is not installed (scripts/install-deps)"

// ncdu without its interface and without the user's configuration.
test::RunResult ncdu(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), {"/usr/bin/ncdu", "--ignore-config", "-0"});
  return run_process(args, input);
}

test::RunResult gdu(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), {"/usr/bin/gdu", "--no-progress", "--non-interactive"});
  return run_process(args, input);
}

// Every entry of the chart, with exact numbers.
std::vector<std::string> whole_chart(std::vector<std::string> more) {
  std::vector<std::string> args{"--min-ratio=0", "--max-depth=inf", "--bytes-format=plain",
                                "--total-width=100"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// What an export must carry: a sparse file, a symbolic link, a fifo, an empty directory, a
// chain, names with a line feed, quotes, a backslash, control characters, DEL, UTF-8 and bytes
// that are not UTF-8, a file linked from two directories and one with three links, two of them
// side by side.
void make_mixed(const TempTree& t) {
  t.file("d/a", 1000);
  t.file("d/big", 100000);
  t.sparse("d/sparse", 1 << 20);
  t.symlink("a", "d/link");
  ASSERT_EQ(::mkfifo(t.path("d/pipe").c_str(), 0644), 0);
  t.dir("d/empty");
  t.file("d/deep/er/still/f", 3000);
  t.file("d/new\nline", 11);
  t.file("d/quo\"te\\back", 22);
  t.file("d/ctl\x01\x1f\x7f", 33);
  t.file("d/\xc3\xa9t\xc3\xa9", 44);
  t.file("d/bad\xff\xfe", 55);
  t.file("d/links/x", 5000);
  t.hardlink("d/links/x", "d/other/y");
  t.file("d/links/t1", 7000);
  t.hardlink("d/links/t1", "d/links/t2");
  t.hardlink("d/links/t1", "d/three/t3");
}

// ncdu lists a directory in the order the system gives it, as the scan does, and writes the
// sizes of directories themselves and every link's inode and link count: its export holds all
// that a chart is drawn from, so the charts are equal byte for byte in every quantity it
// carries, with and without deduplication.
TEST(NcduInput, AnExportByNcduDrawsTheScannedChart) {
  VORN_REQUIRE_PEER("/usr/bin/ncdu");
  TempTree t;
  make_mixed(t);
  const auto exported = ncdu({"-o-", t.path("d")});
  ASSERT_EQ(exported.status, 0) << exported.err;
  for (const char* quantity : {"--quantity=block-size", "--quantity=apparent-size"}) {
    for (const bool dedup : {false, true}) {
      std::vector<std::string> options{quantity};
      if (dedup) options.emplace_back("-H");
      SCOPED_TRACE(::testing::PrintToString(options));
      auto read_args = whole_chart(options);
      read_args.emplace_back("--ncdu-input");
      auto scan_args = whole_chart(options);
      scan_args.push_back(t.path("d"));
      const auto read = run_vorn(read_args, exported.out);
      const auto scanned = run_vorn(scan_args);
      EXPECT_EQ(read.status, 0) << read.err;
      EXPECT_EQ(read.err, "");
      EXPECT_EQ(read.out, scanned.out);
      EXPECT_EQ(read.out.find("Hardlinks detected!") != std::string::npos, dedup);
    }
  }
}

// Directories on tmpfs hold no blocks, and gdu writes no sizes for directories: there, and only
// there, its directories add up to what the scan counts, so the block-size charts compare.
// Apparent sizes do not (a tmpfs directory has a length gdu leaves out), nor do hardlinks: gdu
// marks every link of a file but the first it met, which it leaves unmarked, so an export
// cannot tell that link from a file of its own. gdu also writes entries in its own order:
// every size among siblings differs, so sorting puts them in one order whatever order they
// came in. And gdu writes U+FFFD for bytes that are not UTF-8, so no such name is made.
TEST(NcduInput, AnExportByGduDrawsTheScannedChartWhereDirectoriesHoldNoBlocks) {
  VORN_REQUIRE_PEER("/usr/bin/gdu");
  struct statfs fs {};
  if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC) {
    GTEST_SKIP() << "/dev/shm is not a tmpfs";
  }
  TempTree t("/dev/shm");
  // Sizes in pages: 1, 2, ..., every directory a different total.
  t.file("g/one", 10);
  t.file("g/new\nline", 5000);
  t.file("g/quo\"te\\back", 9000);
  t.file("g/ctl\x01\x1f\x7f", 13000);
  t.file("g/\xc3\xa9t\xc3\xa9", 17000);
  t.symlink("one", "g/link");
  t.file("g/sub/x", 22000);
  t.file("g/sub/deep/y", 26000);
  t.file("g/big", 100000);
  const auto exported = gdu({"-o-", t.path("g")});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const auto read = run_vorn(whole_chart({"--ncdu-input"}), exported.out);
  const auto scanned = run_vorn(whole_chart({t.path("g")}));
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, scanned.out);
  EXPECT_NE(read.out.find("new\nline"), std::string::npos);
}

TEST(NcduInput, ABadExportEndsTheRunWithTheStatusOfItsKind) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"--ncdu-input"},
       "[1,2,{},[{\"name\":\"r\"},{\"name\":\"a\",\"asize\":true}]]",
       3,
       "[error] DeserializationFailure: invalid type: boolean `true`, expected u64 for `asize` "
       "at line 1 column 46\n"},
      {{"--ncdu-input"},
       "[2,0,{},[{\"name\":\"r\"}]]",
       3,
       "[error] DeserializationFailure: incompatible major format version 2, expected 1 at line "
       "1 column 2\n"},
      {{"--ncdu-input"},
       "",
       3,
       "[error] DeserializationFailure: EOF while parsing a value at line 1 column 0\n"},
      {{"--ncdu-input", "-q", "len"},
       "[1,0,{},[{\"name\":\"r\",\"asize\":18446744073709551615},{\"name\":\"a\",\"asize\":1}]]",
       5,
       "[error] InvalidInputReflection: the sizes in \"r\" add up to more than "
       "18446744073709551615\n"},
      // The message names the option that was given.
      {{"--ncdu-input", "some/path"},
       "",
       4,
       "[error] JsonInputArgConflict: Arguments exist alongside --ncdu-input\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + c.input);
    const auto r = run_vorn(c.args, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace vorn
