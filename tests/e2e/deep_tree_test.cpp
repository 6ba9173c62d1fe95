// A tree far deeper than a path can reach runs through every stage of the pipeline (scan,
// cull, sort, deduplication, chart, JSON out and back in, ncdu export out and back in) without
// exhausting a stack.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "e2e/run_vorn.hpp"
#include "e2e/scan_support.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::run_vorn;
using test::scan_both_ways;
using test::TempTree;

// 3000 levels of "d/": a path of 6000 bytes, beyond what the system resolves.
constexpr int kLevels = 3000;

// What a chart of 60 columns says of the 3002 levels it cannot show all of.
const std::string kLevelsLeftOut =
    "warning: the chart shows 21 of its 3002 levels, the deeper ones left out: every level needs "
    "6022 columns (--total-width=6022, or --max-depth=21 to stop there)\n";

class DeepTree : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.dir("r");
    const int bottom = tree_.chain("r", {.levels = kLevels});
    const int file = ::openat(bottom, "x", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "0123456789", 10), 10);
    ::close(file);
    ASSERT_EQ(::linkat(bottom, "x", bottom, "y", 0), 0);
    ::close(bottom);
  }
  TempTree tree_;
};

TEST_F(DeepTree, ChartWithSharedFileAtTheBottom) {
  VORN_REQUIRE_4096_BYTE_DIRECTORIES(tree_.root());
  const auto r = scan_both_ways(
      test::exact_chart({"--min-ratio=0", "--max-depth=inf", "--deduplicate-hardlinks", "r"}),
      tree_.root());
  EXPECT_EQ(r.err, "\r\r" + kLevelsLeftOut);
  EXPECT_EQ(r.status, 0);
  const std::string total = std::to_string(4096 * (kLevels + 1) + 10);
  EXPECT_NE(r.out.find("\n" + total + " ┌─┴r"), std::string::npos);
  EXPECT_TRUE(
      r.out.ends_with("* Number of shared inodes: 1\n"
                      "* Total number of links: 2\n"
                      "* Total shared size: 10\n"));
}

TEST_F(DeepTree, JsonDocumentReadsBackToTheScansChart) {
  const auto options = test::exact_chart({"--min-ratio=0", "--max-depth=inf", "-H", "r"});
  const auto chart = run_vorn(options, "", tree_.root());
  ASSERT_EQ(chart.status, 0);
  auto write = options;
  write.insert(write.end(), {"--omit-json-shared-details", "--json-output"});
  const auto r = scan_both_ways(write, tree_.root());
  EXPECT_EQ(r.err, "\r\r");
  EXPECT_EQ(r.status, 0);
  // Both links at the bottom are in the document.
  EXPECT_NE(r.out.find(R"({"name":"x","size":10,"children":[]})"), std::string::npos);
  EXPECT_NE(r.out.find(R"({"name":"y","size":10,"children":[]})"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with(R"("shared_size":10,"exclusive_shared_size":10}}})"));
  // Read back, it draws the scan's chart; a chart read back ends its summary with one more
  // line feed than a scan's.
  const auto back = run_vorn({"--json-input", "--bytes-format=plain", "--total-width=60"}, r.out);
  EXPECT_EQ(back.err, kLevelsLeftOut);
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(back.out, chart.out + "\n");
}

TEST_F(DeepTree, NcduExportReadsBackToTheScansChart) {
  const auto options = test::exact_chart({"--min-ratio=0", "--max-depth=inf", "-H"});
  auto scan = options;
  scan.push_back("r");
  const auto chart = run_vorn(scan, "", tree_.root());
  ASSERT_EQ(chart.status, 0);
  const auto r = test::export_both_ways({"--ncdu-output", "r"}, tree_.root());
  EXPECT_EQ(r.err, "\r\r");
  EXPECT_EQ(r.status, 0);
  // The chain's innermost level and both links at the bottom.
  EXPECT_NE(r.out.find("[{\"name\":\"d\",\"asize\":4096,\"dsize\":4096},\n{\"name\":\"x\""),
            std::string::npos);
  auto read = options;
  read.push_back("--ncdu-input");
  const auto back = run_vorn(read, r.out);
  EXPECT_EQ(back.err, kLevelsLeftOut);
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(back.out, chart.out);
}

}  // namespace
}  // namespace vorn
