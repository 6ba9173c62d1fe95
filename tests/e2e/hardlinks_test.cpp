// Counting hardlinked files once: the chart's sizes after the shared sizes are taken off, and
// the summary printed after the chart, text for text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/scan_support.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::exact_chart;
using test::scan_both_ways;
using test::TempTree;

// Fits a run whose one shared inode holds 1000 bytes and has both of its links in the scanned
// tree. A case with three links, or with a link outside the tree, spells out its own summary.
constexpr const char* kAllInside =
    "Hardlinks detected! No files have links outside this tree\n"
    "* Number of shared inodes: 1\n"
    "* Total number of links: 2\n"
    "* Total shared size: 1000\n";

// label becomes the last part of the test's name, so GoogleTest needs it unique and made of
// letters and digits. paths may carry options such as --max-depth=1 as well. out is the whole of
// standard output, chart and summary, compared byte for byte.
struct Case {
  const char* label;
  std::vector<std::string> paths;
  std::string out;
};

// one/x = one/y (1000 bytes); r/a/x = r/b/x (1000); three/x = three/y = three/z (600);
// nolinks/f (700) has one link.
class Hardlinks : public ::testing::TestWithParam<Case> {
 protected:
  // GoogleTest treats the TEST_P cases and the TEST_F tests of this fixture as two suites, so the
  // tree is built and deleted once for each. Within a suite the tests share it: none may change
  // it, or the sizes and link counts the others expect would shift.
  static void SetUpTestSuite() {
    tree_ = new TempTree;
    tree_->file("one/x", 1000);
    tree_->hardlink("one/x", "one/y");
    tree_->file("r/a/x", 1000);
    tree_->hardlink("r/a/x", "r/b/x");
    tree_->file("three/x", 600);
    tree_->hardlink("three/x", "three/y");
    tree_->hardlink("three/x", "three/z");
    tree_->file("nolinks/f", 700);
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }
  // Scans from the tree's root, so that relative paths such as r/a appear in the chart without the
  // temporary directory's name.
  static test::RunResult scan(std::vector<std::string> more) {
    auto args = exact_chart({"--min-ratio=0"});
    args.insert(args.end(), more.begin(), more.end());
    return scan_both_ways(args, tree_->root());
  }
  static TempTree* tree_;
};
TempTree* Hardlinks::tree_ = nullptr;

TEST_P(Hardlinks, ChartAndSummary) {
  // The expected sizes contain 4096 bytes for each directory, so they hold only where a directory
  // has that size.
  VORN_REQUIRE_4096_BYTE_DIRECTORIES(tree_->root());
  auto args = GetParam().paths;
  args.insert(args.begin(), "--deduplicate-hardlinks");
  const auto r = scan(args);
  EXPECT_EQ(r.out, GetParam().out);
  // Two carriage returns and nothing else: no warning or error was written, and the summary
  // belongs to standard output.
  EXPECT_EQ(r.err, "\r\r");
  EXPECT_EQ(r.status, 0);
}

// A shared size is taken off wherever a directory holds several links of the file, once for each
// link beyond the first. three is 4096 + 3 * 600 = 5896, less 2 * 600, so 4696. r is 4096 + 2 *
// 5096 = 14288, less 1000, so 13288. The joined root adds no size of its own: 5096 + 5096 - 1000 =
// 9192. With r/a alone the scan meets one link, so nothing comes off, though the inode's link
// count still says 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Hardlinks,
    ::testing::Values(
        // 4096 + 2 * 1000, less the second link.
        Case{"TwoLinksInOneDirectory",
             {"one"},
             std::string("1000   ┌──y│████████                                   │ 20%\n"
                         "1000   ├──x│████████                                   │ 20%\n"
                         "5096 ┌─┴one│███████████████████████████████████████████│100%\n") +
                 kAllInside},
        // Each sibling keeps its link; only the common parent counts the file once.
        Case{"LinksInSiblingDirectories",
             {"r"},
             std::string(" 1000     ┌──x│███░░░░░░░░░░░░                         │  8%\n"
                         " 5096   ┌─┴a  │███████████████                         │ 38%\n"
                         " 1000   │ ┌──x│███░░░░░░░░░░░░                         │  8%\n"
                         " 5096   ├─┴b  │███████████████                         │ 38%\n"
                         "13288 ┌─┴r    │████████████████████████████████████████│100%\n") +
                 kAllInside},
        Case{"ThreeLinksInOneDirectory",
             {"three"},
             " 600   ┌──y  │█████                                    │ 13%\n"
             " 600   ├──z  │█████                                    │ 13%\n"
             " 600   ├──x  │█████                                    │ 13%\n"
             "4696 ┌─┴three│█████████████████████████████████████████│100%\n"
             "Hardlinks detected! No files have links outside this tree\n"
             "* Number of shared inodes: 1\n"
             "* Total number of links: 3\n"
             "* Total shared size: 600\n"},
        Case{"OtherLinkOutsideTheScannedPath",
             {"r/a"},
             "1000   ┌──x│████████                                   │ 20%\n"
             "5096 ┌─┴r/a│███████████████████████████████████████████│100%\n"
             "Hardlinks detected! All hardlinks within this tree have links without\n"
             "* Number of shared inodes: 1\n"
             "* Total number of links: 2 total, 1 detected\n"
             "* Total shared size: 1000\n"},
        // Only the joined root holds both links: only "(total)" shrinks.
        Case{"LinksSplitAcrossTwoPaths",
             {"r/a", "r/b"},
             std::string("1000     ┌──x  │████░░░░░░░░░░░░░░░░░░                 │ 11%\n"
                         "5096   ┌─┴r/b  │██████████████████████                 │ 55%\n"
                         "1000   │ ┌──x  │████░░░░░░░░░░░░░░░░░░                 │ 11%\n"
                         "5096   ├─┴r/a  │██████████████████████                 │ 55%\n"
                         "9192 ┌─┴(total)│███████████████████████████████████████│100%\n") +
                 kAllInside},
        // Paths are compared by components, whatever their spelling.
        Case{"SpelledDifferently",
             {"./r/a/", "r//b", "--max-depth=1"},
             std::string("9192 ┌──(total)│███████████████████████████████████████│100%\n") +
                 kAllInside},
        // The links lie below the depth limit, yet the root counts the file once.
        Case{"LinksBelowTheDepthLimit",
             {"--max-depth=1", "one"},
             std::string("5096 ┌──one│███████████████████████████████████████████│100%\n") +
                 kAllInside},
        // r/a lies inside r: only r is scanned, so there is no "(total)".
        Case{"OverlappingPathsAreScannedOnce",
             {"r", "r/a"},
             std::string(" 1000     ┌──x│███░░░░░░░░░░░░                         │  8%\n"
                         " 5096   ┌─┴a  │███████████████                         │ 38%\n"
                         " 1000   │ ┌──x│███░░░░░░░░░░░░                         │  8%\n"
                         " 5096   ├─┴b  │███████████████                         │ 38%\n"
                         "13288 ┌─┴r    │████████████████████████████████████████│100%\n") +
                 kAllInside}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// Each link is one entry; the directory holding all three counts the file once.
TEST_F(Hardlinks, ItemCountsCountAFileOnceWhereSeveralOfItsLinksLie) {
  // A directory counts as 1 here whatever its size on disk, so this test needs no check for
  // 4096-byte directories.
  const auto r = scan_both_ways({"--quantity=item-count", "--bytes-format=plain",
                                 "--total-width=60", "--min-ratio=0", "-H", "three", "one"},
                                tree_->root());
  // three has 1 + 3 entries, less 2 repeated links, so 2; one has 1 + 2, less 1, so 2 as well. The
  // two directories share no inode, so "(total)" is their plain sum, 4. The last summary line
  // counts one item for each shared inode, not for each link.
  EXPECT_EQ(r.out,
            "1     ┌──y  │███████████░░░░░░░░░░                     │ 25%\n"
            "1     ├──x  │███████████░░░░░░░░░░                     │ 25%\n"
            "2   ┌─┴one  │█████████████████████                     │ 50%\n"
            "1   │ ┌──y  │███████████░░░░░░░░░░                     │ 25%\n"
            "1   │ ├──z  │███████████░░░░░░░░░░                     │ 25%\n"
            "1   │ ├──x  │███████████░░░░░░░░░░                     │ 25%\n"
            "2   ├─┴three│█████████████████████                     │ 50%\n"
            "4 ┌─┴(total)│██████████████████████████████████████████│100%\n"
            "Hardlinks detected! No files have links outside this tree\n"
            "* Number of shared inodes: 2\n"
            "* Total number of links: 5\n"
            "* Total shared items: 2\n");
  EXPECT_EQ(r.err, "\r\r");
  EXPECT_EQ(r.status, 0);
}

TEST_F(Hardlinks, WithoutSharedFilesTheChartIsAllThereIs) {
  const auto plain = scan({"nolinks"});
  const auto dedup = scan({"--deduplicate-hardlinks", "nolinks"});
  // Comparing the two runs with each other, not with a fixed chart, keeps the test independent of
  // the directory size.
  EXPECT_EQ(dedup.out, plain.out);
  EXPECT_EQ(dedup.err, "\r\r");
  EXPECT_EQ(dedup.status, 0);
}

TEST_F(Hardlinks, WithoutDeduplicationEveryLinkCountsAndNoSummaryFollows) {
  VORN_REQUIRE_4096_BYTE_DIRECTORIES(tree_->root());
  const auto r = scan({"one"});
  // 4096 + 2 * 1000 = 6096, which is 1000 more than the 5096 of the deduplicated case.
  EXPECT_EQ(r.out,
            "1000   ┌──y│███████                                    │ 16%\n"
            "1000   ├──x│███████                                    │ 16%\n"
            "6096 ┌─┴one│███████████████████████████████████████████│100%\n");
  // Overlapping paths are both scanned in full.
  const auto both = scan({"--max-depth=2", "r", "r/a"});
  // "(total)" stands for several paths joined under one root, so finding it shows that r/a was
  // kept beside r. With --deduplicate-hardlinks the same two paths give r alone.
  EXPECT_NE(both.out.find("(total)"), std::string::npos);
}

}  // namespace
}  // namespace vorn
