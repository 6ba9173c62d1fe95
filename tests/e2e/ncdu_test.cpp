// The ncdu export format end to end, with the peers that speak it: exports written by ncdu and
// gdu draw the chart of a scan of the same tree, vorn's export is read back by ncdu, gdu and
// vorn, and bad exports end a run with a message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <linux/magic.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/run_vorn.hpp"
#include "e2e/scan_support.hpp"
#include "hostile/mount_namespace.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::export_body;
using test::export_both_ways;
using test::run_process;
using test::run_vorn;
using test::TempTree;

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

// ncdu's own export of a tree, and vorn's of the same, differ only in what ncdu 1.18 writes
// its own way: "othfs" for "otherfs", and a stray device 0 on an entry left out by a pattern.
std::string as_vorn_writes(std::string text) {
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"\"excluded\":\"othfs\"", "\"excluded\":\"otherfs\""},
        {",\"dev\":0,\"excluded\":\"pattern\"", ",\"excluded\":\"pattern\""}}) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
      text.replace(at, from.size(), to);
    }
  }
  return export_body(text);
}

TEST(NcduOutput, VornWritesWhatNcduWritesAndNcduReadsItBack) {
  VORN_REQUIRE_PEER("/usr/bin/ncdu");
  TempTree t;
  make_mixed(t);
  t.file("d/node_modules/m/big", 50000);
  t.file("d/cache/CACHEDIR.TAG", 0);
  ASSERT_EQ(::truncate(t.path("d/cache/CACHEDIR.TAG").c_str(), 0), 0);
  {
    FILE* tag = std::fopen(t.path("d/cache/CACHEDIR.TAG").c_str(), "w");
    std::fputs("Signature: 8a477f597d28d172789f06886806bc55", tag);
    std::fclose(tag);
  }
  t.file("d/cache/data", 7);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{},
        std::vector<std::string>{"--exclude=node_modules", "--exclude-caches"}}) {
    SCOPED_TRACE(::testing::PrintToString(options));
    auto args = options;
    args.insert(args.end(), {"--ncdu-output", t.path("d")});
    const auto ours = export_both_ways(args);
    ASSERT_EQ(ours.status, 0) << ours.err;
    EXPECT_EQ(ours.err, "\r\r");
    EXPECT_TRUE(
        ours.out.starts_with("[1,2,{\"progname\":\"vorn\",\"progver\":\"0.23.0\","
                             "\"timestamp\":"));
    auto theirs_args = options;
    theirs_args.insert(theirs_args.end(), {"-o-", t.path("d")});
    const auto theirs = ncdu(theirs_args);
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    EXPECT_EQ(export_body(ours.out), as_vorn_writes(theirs.out));
    // Read back and written again, every entry keeps its keys and values, byte for byte: the
    // names with a line feed, quotes, control characters, DEL and bytes that are not UTF-8.
    const auto back = ncdu({"-f-", "-o-"}, ours.out);
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(as_vorn_writes(back.out), export_body(ours.out));
    EXPECT_NE(ours.out.find("\"name\":\"bad\xff\xfe\""), std::string::npos);
  }
}

// A mount point under -x: ncdu and vorn both name it, its device and why it was not entered.
TEST(NcduOutput, AMountPointLeftOutIsWrittenAsNcduWritesIt) {
  VORN_REQUIRE_PEER("/usr/bin/ncdu");
  VORN_REQUIRE_BIND_MOUNTS();
  struct statfs fs {};
  if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC) {
    GTEST_SKIP() << "/dev/shm is not a tmpfs, so no other file system to mount";
  }
  TempTree t;
  TempTree other("/dev/shm");
  t.file("d/a", 10);
  t.dir("d/mnt");
  other.file("inside", 1000);
  const std::vector<test::BindMount> mounts{{other.root(), t.path("d/mnt")}};
  const auto ours =
      test::run_with_mounts(mounts, {VORN_BINARY, "-x", "--ncdu-output", t.path("d")});
  const auto theirs = test::run_with_mounts(
      mounts, {"/usr/bin/ncdu", "--ignore-config", "-0", "-x", "-o-", t.path("d")});
  ASSERT_EQ(ours.status, 0) << ours.err;
  ASSERT_EQ(theirs.status, 0) << theirs.err;
  EXPECT_EQ(export_body(ours.out), as_vorn_writes(theirs.out));
  EXPECT_NE(ours.out.find("\"excluded\":\"otherfs\""), std::string::npos);
  EXPECT_EQ(ours.out.find("inside"), std::string::npos);
}

// gdu counts each file once, whatever its links, and sums the entries it reads: its total of
// vorn's export is the deduplicated total of a scan. It gives every directory 4096 bytes of its
// own, apparent and on disk, whatever the export says (as it does with ncdu's exports), so the
// fixture has only directories that small; a directory that has grown past one block on ext4
// would count less in gdu's total than in the scan's.
//
// (A file's first link in gdu's order counts, the others not, so its totals of subdirectories
// that share files differ from a deduplicated scan's; only the root's total compares.)
TEST(NcduOutput, GduReadsTheSameTotals) {
  VORN_REQUIRE_PEER("/usr/bin/gdu");
  TempTree t;
  VORN_REQUIRE_4096_BYTE_DIRECTORIES(t.root());
  make_mixed(t);
  const auto exported = run_vorn({"--ncdu-output", t.path("d")});
  ASSERT_EQ(exported.status, 0) << exported.err;
  for (const char* quantity : {"block-size", "apparent-size"}) {
    SCOPED_TRACE(quantity);
    const bool apparent = std::string_view(quantity) == "apparent-size";
    std::vector<std::string> args{"--summarize", "--no-prefix", "--input-file", "-"};
    if (apparent) args.emplace_back("--show-apparent-size");
    const auto theirs = gdu(args, exported.out);
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    const auto ours = run_vorn({"--max-depth=1", "--bytes-format=plain", "-H",
                                std::string("--quantity=") + quantity, t.path("d")});
    ASSERT_EQ(ours.status, 0) << ours.err;
    const auto total = [](const std::string& text) {
      return std::stoull(text.substr(text.find_first_not_of(' ')));
    };
    EXPECT_EQ(total(theirs.out), total(ours.out)) << theirs.out << ours.out;
  }
}

// An export read back draws the scan's chart: in every quantity, deduplicated, with several
// paths under "(total)", with what exclusions leave out, with the default depth and ratio.
TEST(NcduOutput, ReadBackItDrawsTheScansChart) {
  TempTree t;
  make_mixed(t);
  t.file("e/f", 300);
  t.file("d/deep/node_modules/x", 999);
  struct Case {
    std::vector<std::string> scan;   // for the export and the scan
    std::vector<std::string> chart;  // for the read and the scan
  };
  const Case cases[] = {
      {{"d"}, whole_chart({"--quantity=block-size"})},
      {{"d"}, whole_chart({"--quantity=apparent-size", "-H"})},
      {{"d"}, whole_chart({"--quantity=block-count", "-H"})},
      {{"d"}, whole_chart({"--quantity=item-count", "-H"})},
      {{"d"}, {"--bytes-format=plain", "--total-width=100", "-q", "len"}},
      {{"d", "e", "d/links/x", "missing"}, whole_chart({"-H"})},
      {{"d", "e", "missing"}, whole_chart({"--quantity=item-count"})},
      {{"missing"}, whole_chart({"--quantity=item-count"})},
      {{"d/a"}, whole_chart({"--quantity=item-count"})},
      {{"d", "e/f"}, whole_chart({"--no-sort", "--top-down"})},
      {{"--exclude=node_modules", "--exclude=*.o", "--exclude-hidden", "d"}, whole_chart({})},
  };
  for (const auto& [scan, chart] : cases) {
    SCOPED_TRACE(::testing::PrintToString(scan) + ::testing::PrintToString(chart));
    auto export_args = scan;
    export_args.emplace_back("--ncdu-output");
    const auto exported = export_both_ways(export_args, t.root());
    EXPECT_EQ(exported.status, 0);
    auto read_args = chart;
    read_args.emplace_back("--ncdu-input");
    const auto read = run_vorn(read_args, exported.out);
    auto scan_args = chart;
    scan_args.insert(scan_args.end(), scan.begin(), scan.end());
    const auto scanned = run_vorn(scan_args, "", t.root());
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, scanned.out);
  }
}

// As nobody: a directory that cannot be listed keeps its own size and says so, as ncdu writes
// it; an entry whose status cannot be read (in a directory that can be listed but not
// entered) is written with no size, and the chart read back is the scan's.
TEST(NcduOutput, ReadErrorsAreWrittenAndReadBack) {
  if (::geteuid() == 0 && !installed("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv";
  TempTree t;
  t.file("d/ok", 10);
  t.file("d/locked/hidden", 100);
  t.file("d/noexec/unseen", 100);
  ASSERT_EQ(::chmod(t.root().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(t.path("d").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(t.path("d/locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod(t.path("d/noexec").c_str(), 0644), 0);
  const auto as_nobody = [](std::vector<std::string> argv) {
    if (::geteuid() == 0) {
      argv.insert(argv.begin(),
                  {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    return run_process(argv);
  };
  const auto exported = as_nobody({VORN_BINARY, "--ncdu-output", t.path("d")});
  EXPECT_EQ(exported.status, 0);
  EXPECT_NE(exported.out.find("[{\"name\":\"locked\",\"asize\":"), std::string::npos);
  EXPECT_NE(exported.out.find(",\"read_error\":true}]"), std::string::npos) << exported.out;
  EXPECT_NE(exported.out.find("{\"name\":\"unseen\",\"read_error\":true}"), std::string::npos);
  auto chart = whole_chart({"--silent-errors"});
  auto scan = chart;
  scan.push_back(t.path("d"));
  scan.insert(scan.begin(), VORN_BINARY);
  const auto scanned = as_nobody(scan);
  for (const char* quantity : {"--quantity=block-size", "--quantity=item-count"}) {
    auto read = whole_chart({quantity, "--ncdu-input"});
    auto scan_q = scan;
    scan_q.insert(scan_q.begin() + 1, quantity);
    EXPECT_EQ(run_vorn(read, exported.out).out, as_nobody(scan_q).out) << quantity;
  }
  EXPECT_EQ(scanned.status, 0);
}

// gdu writes "hlnkc" without a link count: whether a file has links outside the tree is not
// known, and the summary says so. An export with link counts tells.
TEST(NcduInput, AnExportWithoutLinkCountsCannotTellLinksOutside) {
  const std::string entries = R"([{"name":"r"},{"name":"a","asize":6,"dsize":4096,"ino":5HLNKC},)"
                              R"({"name":"b","asize":6,"dsize":4096,"ino":5HLNKC}]]
)";
  const auto with = [&](const std::string& links) {
    std::string text = R"([1,2,{"progname":"gdu"},)" + entries;
    for (auto at = text.find("HLNKC"); at != std::string::npos; at = text.find("HLNKC")) {
      text.replace(at, 5, links);
    }
    return run_vorn({"--ncdu-input", "-H", "--bytes-format=plain", "--total-width=40"}, text);
  };
  const auto gdu = with(R"(,"hlnkc":true)");
  EXPECT_EQ(gdu.status, 0) << gdu.err;
  EXPECT_TRUE(gdu.out.ends_with(
      "Hardlinks detected! Whether files have links outside this tree is not known: the export "
      "gives no link counts\n"
      "* Number of shared inodes: 1\n"
      "* Total number of links: 2 detected\n"
      "* Total shared size: 4096\n"))
      << gdu.out;
  const auto counted = with(R"(,"hlnkc":true,"nlink":3)");
  EXPECT_NE(counted.out.find("Hardlinks detected! All hardlinks within this tree have links "
                             "without\n"),
            std::string::npos)
      << counted.out;
  const auto all_inside = with(R"(,"hlnkc":true,"nlink":2)");
  EXPECT_NE(all_inside.out.find("Hardlinks detected! No files have links outside this tree\n"),
            std::string::npos)
      << all_inside.out;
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
