// The JSON document end to end: what a scan writes, that another run draws the same chart
// from it, that other JSON readers accept it, and how a bad document ends a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/run_vorn.hpp"
#include "e2e/scan_support.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::exact_chart;
using test::run_process;
using test::run_vorn;
using test::scan_both_ways;
using test::TempTree;

// Opening of the hand-written documents fed to --json-input, cut off where the tree's value
// begins. A test appends the tree and has to close the outer object itself. It has no "vorn"
// member, which scans do write, so these tests also show that the reader gets along without one.
constexpr const char* kHead = R"({"schema-version":"2026-04-02","unit":"bytes","tree":)";

// d/f1 (100), d/f2 (300), d/sub/g (2000) = d/sub/h (a hardlink), d/link -> f1.
class Json : public ::testing::Test {
 protected:
  // Built anew for each test, so the tests that add files with broken names leave the others
  // alone. The sizes under a directory differ, which keeps the order by size definite, and only d
  // holds a hardlink pair.
  void SetUp() override {
    tree_.file("d/f1", 100);
    tree_.file("d/f2", 300);
    tree_.file("d/sub/g", 2000);
    tree_.hardlink("d/sub/g", "d/sub/h");
    tree_.symlink("f1", "d/link");
    tree_.file("small/a", 10);
    tree_.file("small/b", 30);
    tree_.file("two/a", 1);
    tree_.file("two/b", 2);
  }
  // Apparent sizes unless the options choose another quantity.
  test::RunResult scan(std::vector<std::string> more) {
    // Defaults that make two runs comparable: plain byte counts, a fixed chart width, and a ratio
    // of 0 so that tiny entries stay in.
    std::vector<std::string> args{"--bytes-format=plain", "--total-width=60", "--min-ratio=0"};
    // Matched by prefix, so a caller's --quantity=block-count keeps the default from being added
    // beside it.
    if (std::none_of(more.begin(), more.end(),
                     [](const std::string& a) { return a.starts_with("--quantity"); })) {
      args.push_back("--quantity=apparent-size");
    }
    args.insert(args.end(), more.begin(), more.end());
    // Paths in the arguments, such as "d", are relative to the tree's root, and so are the names
    // in the output.
    return scan_both_ways(args, tree_.root());
  }
  TempTree tree_;
};

TEST_F(Json, ExactDocumentOfASmallTree) {
  // The expected size includes the directory itself: 4096 + 30 + 10 = 4136. On a file system with
  // other directory sizes the exact text could not match.
  VORN_REQUIRE_4096_BYTE_DIRECTORIES(tree_.root());
  const auto r = scan({"--json-output", "small"});
  // Children come largest first, b (30) before a (10), not by name.
  EXPECT_EQ(r.out,
            R"({"schema-version":"2026-04-02","vorn":"0.23.0","unit":"bytes","tree":)"
            R"({"name":"small","size":4136,"children":[{"name":"b","size":30,"children":[]},)"
            R"({"name":"a","size":10,"children":[]}]}})");
  // A scan that succeeds still leaves two carriage returns on standard error; a run that reads a
  // document leaves nothing there.
  EXPECT_EQ(r.err, "\r\r");
  EXPECT_EQ(r.status, 0);
}

// Each variant takes three runs: a scan that draws the chart, the same scan writing a document,
// and a run drawing that document from its standard input. The first and last outputs must agree.
TEST_F(Json, ReadingTheDocumentBackDrawsTheScannedChart) {
  struct Variant {
    std::vector<std::string> options;    // for the scans
    std::vector<std::string> json_only;  // for the scan that writes the document
    std::vector<std::string> layout;     // for all three runs
  };
  // "d" is appended to every row below, so the row with --no-sort names the paths two, d and d. In
  // the row with --omit-json-shared-summary only the details are stored, and the reader has to
  // work out the summary from them.
  for (const auto& [options, json_only, layout] : std::vector<Variant>{
           {{}, {}, {}},
           {{"--max-depth=1"}, {}, {}},
           {{"--no-sort", "two", "d"}, {}, {"--top-down", "--align-right"}},
           {{"--deduplicate-hardlinks"}, {}, {}},
           {{"--deduplicate-hardlinks"}, {"--omit-json-shared-summary"}, {"--top-down"}},
           {{"--quantity=block-count", "--deduplicate-hardlinks"}, {}, {"--align-right"}},
       }) {
    SCOPED_TRACE(::testing::PrintToString(options) + ::testing::PrintToString(json_only) +
                 ::testing::PrintToString(layout));
    auto scan_args = options;
    scan_args.insert(scan_args.end(), layout.begin(), layout.end());
    scan_args.push_back("d");
    const auto chart = scan(scan_args);
    ASSERT_EQ(chart.status, 0);
    // The document's command line is the chart's plus the JSON options, so both runs cover the
    // same paths with the same quantity.
    scan_args.push_back("--json-output");
    scan_args.insert(scan_args.end(), json_only.begin(), json_only.end());
    const auto document = scan(scan_args);
    ASSERT_EQ(document.status, 0);
    // The chart options only: the document holds everything else.
    std::vector<std::string> draw_args{"--json-input", "--bytes-format=plain", "--total-width=60"};
    draw_args.insert(draw_args.end(), layout.begin(), layout.end());
    const auto drawn = run_vorn(draw_args, document.out);
    EXPECT_EQ(drawn.err, "");
    EXPECT_EQ(drawn.status, 0);
    // A chart read back ends its summary with one more line feed than a scan's.
    const bool summary = chart.out.find("Hardlinks detected!") != std::string::npos;
    // Guards the comparison below: were the summary missing from a deduplicating scan, two charts
    // without one could still be equal.
    EXPECT_EQ(summary, std::find(options.begin(), options.end(), "--deduplicate-hardlinks") !=
                           options.end());
    EXPECT_EQ(drawn.out, chart.out + (summary ? "\n" : ""));
  }
}

// A document of the whole tree is drawn as stored, unless the limits of a chart are given: it
// is then drawn as a scan with them draws it, the ratio being of the stored root.
TEST_F(Json, LimitsGivenApplyToTheDocumentAsToAScan) {
  // The fixture's scan() is not used here, because it passes --min-ratio=0 itself, which would
  // stand beside the --min-ratio values under test.
  const std::vector<std::string> chart{"--bytes-format=plain", "--total-width=60"};
  auto whole = chart;
  whole.insert(whole.end(), {"--quantity=apparent-size", "--min-ratio=0", "--max-depth=inf",
                             "--json-output", "d"});
  const auto document = scan_both_ways(whole, tree_.root());
  ASSERT_EQ(document.status, 0);
  auto everything = chart;
  everything.insert(everything.end(),
                    {"--quantity=apparent-size", "--min-ratio=0", "--max-depth=inf", "d"});
  auto as_stored = chart;
  as_stored.push_back("--json-input");
  // With no limits given, the stored tree must come out like a scan that leaves nothing out.
  EXPECT_EQ(run_vorn(as_stored, document.out).out, scan_both_ways(everything, tree_.root()).out);
  // Limits alone and combined. The minimum size of 250 lies between d/f1 (100) and d/f2 (300), so
  // it has something to tell apart.
  for (const auto& limits :
       std::vector<std::vector<std::string>>{{"--max-depth=2"},
                                             {"--min-ratio=0.3"},
                                             {"--max-depth=1", "--min-ratio=0.5"},
                                             {"-n", "3"},
                                             {"--min-size=250"}}) {
    SCOPED_TRACE(::testing::PrintToString(limits));
    auto scanned = chart;
    scanned.insert(scanned.end(), limits.begin(), limits.end());
    // Copied before the scan's options are completed below, so the run on the document receives
    // the limits under test and no others.
    auto drawn = scanned;
    drawn.push_back("--json-input");
    // The scan's own defaults are no limits of the document's.
    for (const std::string option : {"--min-ratio", "--max-depth"}) {
      // With "--max-depth=2" the scan gets --min-ratio=0 added; with "-n 3" it gets both options.
      if (std::none_of(limits.begin(), limits.end(),
                       [&](const std::string& word) { return word.starts_with(option); })) {
        scanned.push_back(option == "--min-ratio" ? "--min-ratio=0" : "--max-depth=inf");
      }
    }
    // Quantity and path go to the scan alone; the document already carries its sizes and its root.
    scanned.insert(scanned.end(), {"--quantity=apparent-size", "d"});
    const auto from_document = run_vorn(drawn, document.out);
    EXPECT_EQ(from_document.err, "");
    EXPECT_EQ(from_document.status, 0);
    const auto from_scan = scan_both_ways(scanned, tree_.root());
    EXPECT_EQ(from_document.out, from_scan.out);
  }
}

TEST_F(Json, OtherReadersAcceptTheDocument) {
  // Two paths and deduplication give the fullest document: a joined root and a shared part.
  const auto document = scan({"--deduplicate-hardlinks", "--json-output", "d", "small"});
  ASSERT_EQ(document.status, 0);
  const auto python = run_process(
      {"/bin/sh", "-c", "python3 -c 'import json,sys; json.load(sys.stdin)'"}, document.out);
  EXPECT_EQ(python.status, 0) << python.err;
  // Skipping comes after the Python check, which therefore counts even where jq is absent.
  if (::access("/usr/bin/jq", X_OK) != 0) GTEST_SKIP() << "jq is not installed";
  const auto jq =
      run_process({"/usr/bin/jq", "-c", ".tree.name, .shared.summary.inodes"}, document.out);
  EXPECT_EQ(jq.status, 0) << jq.err;
  // The one inode is that of d/sub/g and d/sub/h.
  EXPECT_EQ(jq.out, "\"(total)\"\n1\n");
}

TEST_F(Json, SharedPartOnlyWithDeduplication) {
  const auto plain = scan({"--json-output", "d"});
  EXPECT_EQ(plain.out.find("\"shared\""), std::string::npos);
  // The option alone is not enough: small has no hardlinks, so no shared part is written.
  const auto unlinked = scan({"--json-output", "--deduplicate-hardlinks", "small"});
  EXPECT_EQ(unlinked.out.find("\"shared\""), std::string::npos) << unlinked.out;
  const auto omitted = scan({"--json-output", "--deduplicate-hardlinks",
                             "--omit-json-shared-details", "--omit-json-shared-summary", "d"});
  // With both halves omitted the whole member goes, rather than staying as an empty object.
  EXPECT_EQ(omitted.out.find("\"shared\""), std::string::npos);
  const auto details =
      scan({"--json-output", "--deduplicate-hardlinks", "--omit-json-shared-summary", "d"});
  EXPECT_NE(details.out.find(R"("shared":{"details":[{)"), std::string::npos) << details.out;
  EXPECT_EQ(details.out.find("\"summary\""), std::string::npos);
  const auto summary =
      scan({"--json-output", "--deduplicate-hardlinks", "--omit-json-shared-details", "d"});
  // Both links of the inode lie inside d, so the exclusive figures equal the totals. The shared
  // size is 2000, the file counted once and not once per link.
  EXPECT_NE(
      summary.out.find(R"("shared":{"summary":{"inodes":1,"exclusive_inodes":1,"all_links":2,)"
                       R"("detected_links":2,"exclusive_links":2,"shared_size":2000,)"
                       R"("exclusive_shared_size":2000}})"),
      std::string::npos)
      << summary.out;
}

TEST_F(Json, SeveralPathsMakeATotalRoot) {
  // The same path given twice still counts as several paths and gets the joined root.
  const auto r = scan({"--json-output", "small", "small"});
  // The second raw string needs the delimiter x, since the )" in "(total)" would end a plain one.
  // Only the start of the document is compared, so directory sizes do not matter.
  EXPECT_EQ(r.out.find(R"({"schema-version":"2026-04-02","vorn":"0.23.0","unit":"bytes",)"
                       R"x("tree":{"name":"(total)",)x"),
            0u)
      << r.out;
}

TEST_F(Json, NameThatIsNotUtf8WritesNoDocument) {
  // The byte 0xFF occurs in no valid UTF-8 text. The file stays empty, hence --min-ratio=0 in the
  // run below, to keep an entry of size 0 in the tree.
  const auto name = tree_.path("small/bad\xFF");
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT, 0644);
  // A file system that refuses such a name stops the test here, before vorn is run.
  ASSERT_GE(fd, 0);
  ::close(fd);
  const auto r = run_vorn({"--json-output", "--min-ratio=0", "small"}, "", tree_.root());
  EXPECT_EQ(r.out, "");
  // The message shows the byte escaped, as a backslash followed by xFF, so the error text itself
  // stays printable.
  EXPECT_EQ(r.err,
            "\r\r[error] Failed to convert all names from raw string to UTF-8: \"bad\\xFF\"\n");
  EXPECT_NE(r.status, 0);
}

TEST_F(Json, HardlinkPathThatIsNotUtf8IsASerializationFailure) {
  // Below the depth limit, the name is not in the tree, but its path is in the details.
  tree_.file("small/deep/bad\xFF", 100);
  // The second link is what brings the bad path into the shared details.
  tree_.hardlink("small/deep/bad\xFF", "small/deep/good");
  const auto r = run_vorn({"--json-output", "--deduplicate-hardlinks", "--max-depth=1", "small"},
                          "", tree_.root());
  EXPECT_EQ(r.err, "\r\r[error] SerializationFailure: path contains invalid UTF-8 characters\n");
  EXPECT_EQ(r.status, 2);
  // Without the details, the document is whole.
  const auto summary_only =
      run_vorn({"--json-output", "--deduplicate-hardlinks", "--omit-json-shared-details",
                "--quantity=apparent-size", "--max-depth=1", "small"},
               "", tree_.root());
  EXPECT_EQ(summary_only.err, "\r\r");
  EXPECT_EQ(summary_only.status, 0);
  // The three braces close the summary, the shared part and the document, so the output was
  // written to its end.
  EXPECT_TRUE(summary_only.out.ends_with(R"("exclusive_shared_size":100}}})")) << summary_only.out;
}

// vorn and cat share one standard input inside the braces, so text that vorn consumed would be
// lacking from the output. The shell takes the argument after its script as $0, which is how the
// binary's path gets in.
TEST(JsonInput, PathArgumentConflictsAndLeavesStdinUnread) {
  // The shell's cat prints whatever vorn left unread.
  const auto r =
      run_process({"/bin/sh", "-c",
                   "{ \"$0\" --json-input some/path; echo \"status=$?\" >&2; cat; }", VORN_BINARY},
                  "still here");
  EXPECT_EQ(r.err,
            "[error] JsonInputArgConflict: Arguments exist alongside --json-input\n"
            "status=4\n");
  EXPECT_EQ(r.out, "still here");
}

// The cases fail at different stages, each with its own status: 3 for text that does not parse, 5
// for a tree whose sizes contradict each other, 1 for link counts that cannot be.
TEST(JsonInput, BadDocuments) {
  struct Case {
    const char* label;
    std::string input;
    std::string err;
    int status;
  };
  // Child b (5) is larger than its parent a (1).
  const std::string over = std::string(kHead) +
                           R"({"name":"a","size":1,"children":[{"name":"b","size":5,)"
                           R"("children":[]}]}})";
  // The tree is sound here, 5 within 10, so the run gets past that check and fails on the details:
  // one link in total, but two different paths.
  const std::string impossible =
      std::string(kHead) +
      R"({"name":"a","size":10,"children":[{"name":"b","size":5,"children":[]}]},)"
      R"("shared":{"details":[{"ino":1,"dev":1,"size":5,"links":1,"paths":["a/b","a/c"]}]}})";
  for (const auto& c : std::vector<Case>{
           {"empty", "",
            "[error] DeserializationFailure: EOF while parsing a value at line 1 column 0\n", 3},
           {"child larger than parent", over,
            "[error] InvalidInputReflection: ExcessiveChildren: \"a\" (Bytes(1)) is less than a "
            "child named \"b\" (Bytes(5))\n",
            5},
           {"fewer links than paths", impossible,
            "[error] Impossible! Total of nlink (1) is less than detected paths (2). Something "
            "must have gone wrong!\n",
            1},
       }) {
    SCOPED_TRACE(c.label);
    const auto r = run_vorn({"--json-input", "--total-width=40"}, c.input);
    // Holds for the impossible link count too: its tree could be drawn, yet no chart appears
    // before the error.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
  // Trailing text after the document.
  const auto trailing =
      run_vorn({"--json-input"}, std::string(kHead) + R"({"name":"a","size":1,"children":[]}} x)");
  EXPECT_EQ(trailing.out, "");
  // Only the start is compared, leaving the parser's own wording open.
  EXPECT_EQ(trailing.err.rfind("[error] DeserializationFailure: ", 0), 0u) << trailing.err;
  EXPECT_EQ(trailing.status, 3);
}

TEST(JsonInput, SummaryStoredComputedOrAbsent) {
  // The root's row, which is the last of the chart; the row of b above it is cut off before
  // comparing.
  const std::string chart = "10 ┌─┴a  │█████████████████████████│100%\n";
  // The shared text is pasted in right after the tree, so it brings its own leading comma, or is
  // empty to leave the member out.
  struct Case {
    const char* label;
    std::string shared;
    std::string after_chart;
  };
  // In the last case the details alone would give 1 inode and 3 links; the expected 2 and 4 can
  // only come from the stored summary.
  for (const auto& c : std::vector<Case>{
           {"no shared part", "", ""},
           {"empty details", R"(,"shared":{"details":[]})", "There are no hardlinks.\n\n"},
           {"zero summary",
            R"(,"shared":{"summary":{"inodes":0,"exclusive_inodes":0,"all_links":0,)"
            R"("detected_links":0,"exclusive_links":0,"shared_size":0,"exclusive_shared_size":0}})",
            "There are no hardlinks.\n\n"},
           // A path listed twice is one path.
           {"details only",
            R"(,"shared":{"details":[{"ino":1,"dev":1,"size":5,"links":3,"paths":["a/b","a/b"]}]})",
            "Hardlinks detected! All hardlinks within this tree have links without\n"
            "* Number of shared inodes: 1\n"
            "* Total number of links: 3 total, 1 detected\n"
            "* Total shared size: 5\n\n"},
           // The stored summary wins over the details; blocks ignore --bytes-format.
           {"summary and details",
            R"(,"shared":{"details":[{"ino":1,"dev":1,"size":5,"links":3,"paths":["a/b"]}],)"
            R"("summary":{"inodes":2,"exclusive_inodes":1,"all_links":4,"detected_links":3,)"
            R"("exclusive_links":2,"shared_size":4096,"exclusive_shared_size":2048}})",
            "Hardlinks detected! Some files have links outside this tree\n"
            "* Number of shared inodes: 2 total, 1 exclusive\n"
            "* Total number of links: 4 total, 3 detected, 2 exclusive\n"
            "* Total shared size: 4096 total, 2048 exclusive\n\n"},
       }) {
    SCOPED_TRACE(c.label);
    const auto r = run_vorn({"--json-input", "--total-width=40", "--bytes-format=metric"},
                            R"({"schema-version":"2026-04-02","unit":"blocks","tree":)"
                            R"({"name":"a","size":10,"children":[{"name":"b","size":5,)"
                            R"("children":[]}]})" +
                                c.shared + "}");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Drops everything up to the first line feed, the row of b, then compares all the rest, so
    // stray text after the summary would show.
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), chart + c.after_chart);
  }
}

// Giving both options is no error: --json-output has no effect on the run, which prints the chart
// and no document.
TEST(JsonInput, JsonOutputWithJsonInputDrawsTheChart) {
  const auto r = run_vorn(
      {"--json-input", "--json-output", "--total-width=40"},
      R"({"schema-version":"2026-04-02","unit":"blocks","tree":{"name":"a","size":10,"children":[]}})");
  EXPECT_EQ(r.out, "10 ┌──a│███████████████████████████│100%\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace vorn
