// vorn-mpi against vorn: one tree scanned by one process and by 1, 2 and 4 ranks must give the
// same product byte for byte (an ncdu export all but the time it was written), the same error
// lines (each whole; their order is free, as it is between vorn's own workers) and the same
// exit status. The tree is made to be spread: one thread per rank leaves the first rank
// unclaimed subdirectories to give away, hardlinks join files in distant directories, locked
// directories fail on whichever rank lists them, hidden entries and a cache directory are
// there to be left out, and a 10,000-level chain and a directory of 200,000 entries sit beside
// them. --mpi-stats shows that units did travel and that links met by different ranks were
// merged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/run_vorn.hpp"
#include "e2e/scan_support.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::TempTree;

#ifdef VORN_MPI_BINARY
constexpr const char* kMpiBinary = VORN_MPI_BINARY;
constexpr const char* kMpiexec = VORN_MPIEXEC;
#else
constexpr const char* kMpiBinary = "";
constexpr const char* kMpiexec = "";
#endif

constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Root lists any directory, so the runs drop to nobody when they can: locked directories
// then fail as they would for a user.
std::vector<std::string> as_user(std::vector<std::string> argv) {
  if (::geteuid() == 0 && ::access(kSetpriv, X_OK) == 0) {
    argv.insert(argv.begin(), {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  return argv;
}

// One loopback host, shared memory between ranks, every rank free to use every processor
// (by default Open MPI binds a job of two ranks or fewer to one core each). Standard input
// goes to rank 0 only when there is some: mpirun's forwarding of it (Open MPI 4.1) now and
// then dies of a segmentation fault when the job has ended first.
std::vector<std::string> mpirun(int ranks, bool input = false) {
  return {kMpiexec,   "-q",         "--oversubscribe",    "--bind-to", "none",
          "--mca",    "btl",        "self,vader",         "--mca",     "pml",
          "ob1",      "--stdin",    input ? "0" : "none", "-n",        std::to_string(ranks),
          kMpiBinary, "--mpi-stats"};
}

// Whether mpirun itself crashed forwarding standard input, which says nothing of vorn-mpi.
bool forwarding_crashed(const test::RunResult& r) {
  return r.status > 128 && r.err.find("orte_iof_hnp_read_local_handler") != std::string::npos;
}

const std::vector<std::string> kEnvironment{
    "OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
    // Open MPI reads its settings below HOME, which nobody may not enter.
    "HOME=/tmp",
    // Open MPI keeps what it allocates until the process ends; only vorn's leaks matter, and
    // the vorn runs of the same tests check those.
    "ASAN_OPTIONS=detect_leaks=0",
    // mpirun gives its ranks a terminal for their standard output: the charts compared are
    // the uncoloured ones a pipe gets.
    "NO_COLOR=1"};

struct Spread {
  std::uint64_t units_taken = 0;
  std::uint64_t joined_files = 0;
  // vorn's exit status, which every run matched.
  int status = 0;
};

// The number after `label` in `line`.
std::uint64_t number_after(const std::string& line, const std::string& label) {
  const auto at = line.find(label);
  return at == std::string::npos ? 0 : std::stoull(line.substr(at + label.size()));
}

// Takes the --mpi-stats lines ("[mpi] rank R: took T units, ..., joined J files linked on
// several ranks", each after its status-line clearing) out of `err` and sums them.
Spread take_stats(std::string& err) {
  Spread spread;
  std::string kept;
  std::size_t start = 0;
  while (start < err.size()) {
    const auto end = err.find('\n', start);
    const std::string line = err.substr(start, end == std::string::npos ? end : end + 1 - start);
    start = end == std::string::npos ? err.size() : end + 1;
    if (line.find("[mpi] rank ") == std::string::npos) {
      kept += line;
      continue;
    }
    spread.units_taken += number_after(line, "took ");
    spread.joined_files += number_after(line, "joined ");
  }
  err = kept;
  return spread;
}

// The lines of standard error in order of their text: workers of one process already write
// them in no fixed order.
std::vector<std::string> sorted_lines(const std::string& err) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= err.size()) {
    const auto end = std::min(err.find('\n', start), err.size());
    lines.push_back(err.substr(start, end - start));
    start = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The first line of an ncdu export up to the time it was written.
std::string export_header(const std::string& text) {
  return text.substr(0, text.find("\"timestamp\":"));
}

// Runs vorn, then vorn-mpi on 1, 2 and 4 ranks, in `cwd`, with `input` on standard input, and
// compares; the spread of the 4-rank run. An ncdu export (`timed`) is compared without its
// time, an HTML page (`dated`) without its date.
Spread compare(const std::string& cwd, std::vector<std::string> args, bool timed = false,
               const std::string& input = "", bool dated = false,
               const std::vector<std::string>& more_env = {}) {
  args.insert(args.begin(), "--threads=1");
  std::vector<std::string> plain{VORN_BINARY};
  plain.insert(plain.end(), args.begin(), args.end());
  std::vector<std::string> env = kEnvironment;
  env.insert(env.end(), more_env.begin(), more_env.end());
  const auto expected = test::run_process(as_user(plain), input, cwd, env);
  Spread spread;
  for (const int ranks : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks");
    auto argv = mpirun(ranks, !input.empty());
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = test::run_process(as_user(argv), input, cwd, env);
    if (forwarding_crashed(r)) r = test::run_process(as_user(argv), input, cwd, env);
    spread = take_stats(r.err);
    if (timed) {
      EXPECT_EQ(test::export_body(r.out), test::export_body(expected.out));
      EXPECT_EQ(export_header(r.out), export_header(expected.out));
    } else if (dated) {
      EXPECT_EQ(test::page_without_date(r.out), test::page_without_date(expected.out));
    } else {
      EXPECT_EQ(r.out, expected.out);
    }
    EXPECT_EQ(sorted_lines(r.err), sorted_lines(expected.err));
    // The status line is cleared last, after every error line.
    EXPECT_EQ(r.err.ends_with("\r\r"), expected.err.ends_with("\r\r")) << r.err;
    EXPECT_EQ(r.status, expected.status);
  }
  spread.status = expected.status;
  return spread;
}

// Why no job can be run here, or nothing: vorn-mpi missing, mpirun missing, or mpirun unable
// to start even one rank (a build sandbox without shared memory, say).
std::string cannot_run() {
  if (std::string(kMpiBinary).empty()) return "vorn-mpi was not built (no MPI library found)";
  if (::access(kMpiexec, X_OK) != 0) return "no mpirun found";
  static const test::RunResult probe = [] {
    auto argv = mpirun(1);
    argv.push_back("--version");
    return test::run_process(as_user(argv), "", "/", kEnvironment);
  }();
  if (probe.status != 0) return "mpirun cannot start a job here: " + probe.err;
  return "";
}

// The fixtures live in memory when they can: the comparison does not depend on the file
// system, and on a loaded disk 200,000 files take seconds to make and remove.
std::string fixture_base() {
  struct stat st {};
  return ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0
             ? "/dev/shm"
             : "";
}

class ScaleOut : public ::testing::Test {
 protected:
  // 32 directories of 6 subdirectories of 16 files, hardlinks between directories far apart
  // and one to a file outside, two locked directories, and a 10,000-level chain.
  static void SetUpTestSuite() {
    tree_ = new TempTree(fixture_base());
    for (int d = 0; d < 32; ++d) {
      for (int s = 0; s < 6; ++s) {
        for (int f = 0; f < 16; ++f) {
          tree_->file(dir(d, s) + "/f" + std::to_string(f), 100 * (d + 1) + 10 * s + f);
        }
      }
    }
    for (int i = 0; i < 16; ++i) tree_->hardlink(dir(i, 0) + "/f0", dir(31 - i, 5) + "/l");
    tree_->hardlink(dir(7, 2) + "/f1", "outside");
    tree_->file(dir(5, 3) + "/locked/inside", 3000);
    tree_->lock(dir(5, 3) + "/locked");
    tree_->dir(dir(17, 1) + "/shut");
    tree_->lock(dir(17, 1) + "/shut");
    tree_->file(dir(2, 4) + "/.hidden/inside", 4000);
    tree_->file(dir(2, 4) + "/.dot", 40);
    tree_->file(dir(9, 1) + "/cache/data", 5000);
    {
      FILE* tag = std::fopen(tree_->path(dir(9, 1) + "/cache/CACHEDIR.TAG").c_str(), "w");
      std::fputs("Signature: 8a477f597d28d172789f06886806bc55", tag);
      std::fclose(tag);
    }
    tree_->file("patterns", 0);
    {
      FILE* patterns = std::fopen(tree_->path("patterns").c_str(), "w");
      std::fputs("f1?\n*/d1?/s2\n", patterns);
      std::fclose(patterns);
    }
    {
      FILE* config = std::fopen(tree_->path("config").c_str(), "w");
      std::fputs("# read on rank 0 alone\n--bytes-format=binary\n-w 70\n--exclude=s3\n", config);
      std::fclose(config);
    }
    tree_->dir("chain");
    ::close(tree_->chain("chain", {.levels = 10000, .file_per_level = true}));
    // Nobody must reach the tree to scan it.
    ::chmod(tree_->root().c_str(), 0755);
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }
  static std::string dir(int d, int s) {
    return "spread/d" + std::to_string(d) + "/s" + std::to_string(s);
  }

  void SetUp() override {
    if (const std::string why = cannot_run(); !why.empty()) GTEST_SKIP() << why;
  }

  static TempTree* tree_;
};
TempTree* ScaleOut::tree_ = nullptr;

// One run compared. `input`: the options of a vorn run whose product goes to standard input.
struct Case {
  const char* name;
  std::vector<std::string> args;
  // Units must have travelled; files linked from several ranks must have been merged.
  bool spreads = false;
  bool joins = false;
  // An ncdu export, compared without its time; an HTML page, without its date.
  bool timed = false;
  bool dated = false;
  std::vector<std::string> input;
  // Text for standard input, when no run makes it.
  std::string stdin_text;
  // More of the environment, for vorn and every rank.
  std::vector<std::string> env;
  // vorn's exit status: a command line vorn refuses would compare nothing else.
  int status = 0;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class ScaleOutCase : public ScaleOut, public ::testing::WithParamInterface<Case> {};

TEST_P(ScaleOutCase, SameAsVorn) {
  const Case& c = GetParam();
  std::string input = c.stdin_text;
  if (!c.input.empty()) {
    std::vector<std::string> argv{VORN_BINARY};
    argv.insert(argv.end(), c.input.begin(), c.input.end());
    const auto made = test::run_process(as_user(argv), "", tree_->root(), kEnvironment);
    ASSERT_EQ(made.status, 0) << made.err;
    input = made.out;
  }
  const auto spread = compare(tree_->root(), c.args, c.timed, input, c.dated, c.env);
  if (c.spreads) {
    EXPECT_GT(spread.units_taken, 0u);
  }
  if (c.joins) {
    EXPECT_GT(spread.joined_files, 0u);
  }
  EXPECT_EQ(spread.status, c.status);
}

const Case kCases[] = {
    {.name = "HardlinksMetByDifferentRanksCountOnce",
     .args = test::exact_chart({"-H", "--min-ratio=0", "spread"}),
     .spreads = true,
     .joins = true},
    {.name = "DocumentOfSeveralPathsWithTheChainWhole",
     .args = {"--json-output", "-H", "--min-ratio=0", "--max-depth=inf", "spread", "chain",
              "missing"},
     .spreads = true},
    {.name = "CulledChartOfHardlinkedBlockSizes",
     .args = {"-H", "--total-width=70", "--bytes-format=binary", "spread", "chain"},
     .spreads = true},
    {.name = "ItemCountsWithExclusions",
     .args = {"--quantity=item-count", "--exclude=s3", "--exclude-hidden", "--max-depth=3",
              "--min-ratio=0", "spread"},
     .spreads = true},
    {.name = "ItemCountsCulled",
     .args = {"--quantity=item-count", "--total-width=60", "--min-ratio=0.02", "spread"},
     .spreads = true},
    {.name = "ChartWithCachesAndPatternFilesLeftOut",
     .args = test::exact_chart({"--exclude-caches", "--exclude-from=patterns", "--min-ratio=0",
                                "--max-depth=5", "spread"}),
     .spreads = true},
    // Rank 0 alone reads standard input: the other ranks scan with its patterns too.
    {.name = "PatternsFromStandardInputOnEveryRank",
     .args = {"--quantity=item-count", "-X", "-", "--exclude-from=-", "--min-ratio=0",
              "--max-depth=3", "spread"},
     .spreads = true,
     .stdin_text = "s3\nf1?\n"},
    {.name = "NcduExportOfSeveralPathsWithErrors",
     .args = {"--ncdu-output", "spread", "chain", "missing"},
     .spreads = true,
     .timed = true},
    {.name = "NcduExportNamesWhatItLeavesOut",
     .args = {"--ncdu-output", "--exclude-hidden", "--exclude-caches", "--exclude=s4",
              "--exclude-from=patterns", "spread"},
     .spreads = true,
     .timed = true},
    {.name = "PageOfSeveralPathsWithHardlinks",
     .args = {"--html-output", "-H", "--min-ratio=0", "spread", "chain"},
     .spreads = true,
     .dated = true},
    // Nothing to spread: rank 0 reads the document or the export and draws it as vorn does.
    {.name = "DocumentReadOnRankZero",
     .args = {"--json-input", "--bytes-format=plain", "--total-width=60"},
     .input = {"--json-output", "--min-ratio=0", "spread"}},
    {.name = "NcduExportReadOnRankZero",
     .args = test::exact_chart({"--ncdu-input", "-H"}),
     .input = {"--ncdu-output", "spread"}},
    {.name = "InputWithPathsRefused", .args = {"--ncdu-input", "spread"}, .status = 4},
    // The config file is read on rank 0 and its defaults reach every rank; -w 50 wins.
    {.name = "ConfigFileReadOnceForEveryRank",
     .args = {"--quantity=apparent-size", "-w", "50", "--min-ratio=0", "--max-depth=3", "spread"},
     .spreads = true,
     .env = {"VORN_CONFIG=config"}},
    {.name = "LargestRowsAndASizeThreshold",
     .args = test::exact_chart(
         {"-H", "-n", "12", "--min-size=2000", "--min-ratio=0", "--max-depth=inf", "spread"}),
     .spreads = true},
    {.name = "LargestRowsOfSeveralPaths",
     .args = test::exact_chart({"-n", "20", "--max-depth=4", "spread", "chain"}),
     .spreads = true},
};

INSTANTIATE_TEST_SUITE_P(, ScaleOutCase, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// vorn-mpi's help, usage and version carry its own name, and its help its own option.
TEST(ScaleOutName, HelpUsageAndVersionNameVornMpi) {
  if (const std::string why = cannot_run(); !why.empty()) GTEST_SKIP() << why;
  const auto run = [](const std::string& option) {
    auto argv = mpirun(1);
    argv.back() = option;  // instead of --mpi-stats
    return test::run_process(as_user(argv), "", "/", kEnvironment);
  };
  EXPECT_EQ(run("-V").out, "vorn-mpi 0.23.0\n");
  const auto help = run("--help");
  EXPECT_TRUE(
      help.out.starts_with("Summarize disk usage of the set of files, recursively for "
                           "directories.\n\nUsage: vorn-mpi [OPTIONS] [FILES]...\n"))
      << help.out;
  EXPECT_NE(help.out.find("      --mpi-stats\n"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("    $ vorn-mpi --json-input < disk-usage.json\n"), std::string::npos);
  EXPECT_NE(help.out.find("--allow-run-as-root"), std::string::npos);
  const auto refused = run("--frobnicate");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("Usage: vorn-mpi [OPTIONS] [FILES]..."), std::string::npos);
  // vorn has no --mpi-stats.
  EXPECT_EQ(test::run_vorn({"--mpi-stats"}).status, 2);
}

// One directory of 200,000 entries beside a small tree, in the default chart.
TEST(ScaleOutWide, OneDirectoryOfTwoHundredThousandEntries) {
  if (const std::string why = cannot_run(); !why.empty()) GTEST_SKIP() << why;
  TempTree tree(fixture_base());
  for (int d = 0; d < 8; ++d) tree.file("small/d" + std::to_string(d) + "/f", 5000 * (d + 1));
  tree.dir("big");
  // Made relative to the directory's descriptor: 200,000 paths resolved one by one would
  // take most of the test's time.
  const int big = ::open(tree.path("big").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(big, 0);
  const std::string data(2000, 'x');
  for (int i = 0; i < 200000; ++i) {
    const int fd =
        ::openat(big, ("e" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    if (i % 1000 == 0) {
      ASSERT_EQ(::write(fd, data.data(), i / 100), i / 100);
    }
    ::close(fd);
  }
  ::close(big);
  ::chmod(tree.root().c_str(), 0755);
  compare(tree.root(),
          {"--quantity=apparent-size", "--bytes-format=plain", "--total-width=80", "big", "small"});
}

}  // namespace
}  // namespace vorn
