// -n/--max-rows and --min-size: what a scan shows with them is what they leave of the whole
// tree after the sort (checked against the document of the whole tree drawn with them), every
// row shown has its directories shown, and the values are checked as the command line's are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_vorn.hpp"
#include "e2e/scan_support.hpp"
#include "support/random.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::run_vorn;
using test::scan_both_ways;
using test::TempTree;

// A few hundred files of long-tailed apparent sizes in nested directories, many of them equal.
class Limits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new TempTree;
    test::Random random(22);
    for (int d = 0; d < 12; ++d) {
      for (int s = 0; s < 4; ++s) {
        for (int f = 0; f < 8; ++f) {
          const std::uint64_t size =
              random.next(4) == 0 ? 1000 : random.next(3) * 5000 + random.next(200000);
          tree_->sparse(
              "t/d" + std::to_string(d) + "/s" + std::to_string(s) + "/f" + std::to_string(f),
              size);
        }
      }
    }
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }
  static inline TempTree* tree_ = nullptr;
};

TEST_F(Limits, AScanShowsWhatTheLimitsLeaveOfTheWholeTree) {
  const std::vector<std::vector<std::string>> limits = {
      {"-n", "1"},
      {"-n", "2"},
      {"-n", "17"},
      {"--max-rows=500"},
      {"--min-size=150K"},
      {"--min-size=146.5K", "--bytes-format=binary"},
      {"-n", "9", "--min-size=100000"},
      {"-n", "40", "--min-ratio=0.02"},
      {"-n", "25", "--max-depth=3"},
  };
  // The chart's options: the limit's, and those it does not give at their values for the whole.
  const auto chart = [](std::vector<std::string> limit) {
    for (const std::string option : {"--min-ratio", "--max-depth", "--bytes-format"}) {
      bool given = false;
      for (const auto& word : limit) given = given || word.starts_with(option);
      if (!given)
        limit.push_back(option == "--min-ratio"   ? "--min-ratio=0"
                        : option == "--max-depth" ? "--max-depth=inf"
                                                  : "--bytes-format=plain");
    }
    limit.push_back("--total-width=80");
    return limit;
  };
  for (const auto& paths : std::vector<std::vector<std::string>>{{"t"}, {"t/d1", "t/d2", "t/d3"}}) {
    auto whole = chart({"--json-output", "--quantity=apparent-size"});
    whole.insert(whole.end(), paths.begin(), paths.end());
    const auto document = run_vorn(whole, "", tree_->root());
    ASSERT_EQ(document.status, 0) << document.err;
    for (const auto& limit : limits) {
      SCOPED_TRACE(::testing::PrintToString(paths) + ::testing::PrintToString(limit));
      auto drawn = chart(limit);
      drawn.push_back("--json-input");
      auto scan = chart(limit);
      scan.push_back("--quantity=apparent-size");
      scan.insert(scan.end(), paths.begin(), paths.end());
      const auto scanned = scan_both_ways(scan, tree_->root());
      const auto from_document = run_vorn(drawn, document.out);
      EXPECT_EQ(scanned.status, 0) << scanned.err;
      EXPECT_EQ(scanned.out, from_document.out);
      EXPECT_FALSE(scanned.out.empty());
    }
  }
}

// The names of the chart's rows, top-down.
std::vector<std::string> names_of(const std::string& chart) {
  std::vector<std::string> names;
  for (std::size_t start = 0; start < chart.size();) {
    const auto end = chart.find('\n', start);
    const std::string line = chart.substr(start, end - start);
    // The name follows the connector's last character and ends at the bar's separator.
    const auto from = line.find_first_not_of("─┬┴├└┌│ 0123456789");
    names.push_back(line.substr(from, line.find(' ', from) - from));
    names.back() = names.back().substr(0, names.back().find("│"));
    start = end + 1;
  }
  return names;
}

TEST_F(Limits, RowsAreTheLargestWithTheirDirectories) {
  const std::vector<std::string> options{"--quantity=apparent-size", "--bytes-format=plain",
                                         "--total-width=60", "--top-down", "--min-ratio=0"};
  auto limited = options;
  limited.insert(limited.end(), {"-n", "4", "t/d0/s0"});
  const auto r = scan_both_ways(limited, tree_->root());
  ASSERT_EQ(r.status, 0) << r.err;
  auto every = options;
  every.push_back("t/d0/s0");
  const auto all = names_of(scan_both_ways(every, tree_->root()).out);
  ASSERT_EQ(all.size(), 9u);
  // The root, then the three largest files, sorted: the first four rows of the whole chart.
  EXPECT_EQ(names_of(r.out), std::vector<std::string>(all.begin(), all.begin() + 4)) << r.out;
  // At depth, a deep row comes with its directories.
  auto deep = options;
  deep.insert(deep.end(), {"--max-depth=inf", "-n", "3", "t"});
  EXPECT_EQ(names_of(scan_both_ways(deep, tree_->root()).out).size(), 3u);
}

TEST(LimitValues, AreCheckedAsTheCommandLinesAre) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // the first line of standard error
  };
  const Case cases[] = {
      {{"-n", "0"},
       "error: --max-rows: invalid value '0': Value is not a positive integer: "
       "number would be zero for non-zero type"},
      {{"-n", "x"},
       "error: --max-rows: invalid value 'x': Value is not a positive integer: "
       "invalid digit found in string"},
      {{"--min-size=10Q"},
       "error: --min-size: invalid value '10Q': unknown unit 'Q': the units are K, M, G, T and P"},
      {{"--quantity=item-count", "--min-size=1K"},
       "error: --min-size: invalid value '1K': a count of items is a plain number"},
      {{"--ncdu-output", "-n", "3"}, "error: --ncdu-output excludes --max-rows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto r = run_vorn(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.error);
  }
}

}  // namespace
}  // namespace vorn
