// The page of --html-output from the built binary: the tree it holds with its own defaults and
// with the chart's limits, the same tree from a scan, a document and an export, the hardlink
// summary and several paths, what it counts, and the command lines it refuses. How the page
// looks and behaves is tested in a browser (tests/browser/page_test.py).
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <string>
#include <vector>

#include "e2e/scan_support.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::page_both_ways;
using test::run_vorn;
using test::TempTree;

// The page's data, the JSON text of its data script element.
boost::json::object data_of(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"vorn-data\">";
  const auto at = page.find(open);
  if (at == std::string::npos) return {};
  const auto start = at + open.size();
  return boost::json::parse(page.substr(start, page.find("</script>", start) - start)).as_object();
}

// The names of the page's records, in pre-order.
std::vector<std::string> names_of(const std::string& page) {
  std::vector<std::string> names;
  const auto data = data_of(page);
  const auto& nodes = data.at("nodes").as_array();
  const std::size_t stride = data.at("change").as_bool() ? 5 : 3;
  for (std::size_t i = 0; i < nodes.size(); i += stride) {
    const auto& name = nodes[i];
    names.emplace_back(name.is_string() ? name.as_string() : name.as_array()[0].as_string());
  }
  return names;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// big (1 MB); small (400 bytes, 0.04 %: below the chart's 1 % but not the page's 0.01 %);
// deep/1/.../12/file, twelve levels below the root (the chart stops at ten); one.log (2 KB).
class HtmlPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new TempTree;
    tree_->file("big", 1000000);
    tree_->file("small", 400);
    std::string deep = "deep";
    for (int level = 1; level <= 11; ++level) deep += "/" + std::to_string(level);
    tree_->file(deep + "/file", 30000);
    tree_->file("one.log", 2000);
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }
  static std::vector<std::string> page_args(std::vector<std::string> more,
                                            const std::string& quantity = "apparent-size") {
    std::vector<std::string> args{"--html-output", "--quantity=" + quantity};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(tree_->root());
    return args;
  }
  static TempTree* tree_;
};
TempTree* HtmlPage::tree_ = nullptr;

TEST_F(HtmlPage, OnePageOnStandardOutput) {
  const auto r = page_both_ways(page_args({}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "\r\r");
  EXPECT_TRUE(
      r.out.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                        "'none'; script-src 'sha256-"))
      << r.out.substr(0, 300);
  EXPECT_TRUE(r.out.ends_with("</script>\n</body>\n</html>\n"));
  EXPECT_NE(r.out.find("<dd id=\"quantity\">apparent-size</dd>"), std::string::npos);
  EXPECT_NE(r.out.find("<dd>vorn 0.23.0</dd>"), std::string::npos);
}

// The page keeps more than the chart by default; given limits apply as they do to the chart.
TEST_F(HtmlPage, ItsOwnDefaultsOrTheLimitsGiven) {
  struct Case {
    std::vector<std::string> more;
    bool small, deep;
  };
  const Case cases[] = {
      {{}, true, true},
      {{"--min-ratio=0.01"}, false, true},
      {{"--max-depth=10"}, true, false},
      {{"--max-depth=10", "--min-ratio=0.01"}, false, false},
  };
  for (const auto& c : cases) {
    const auto names = names_of(run_vorn(page_args(c.more)).out);
    EXPECT_EQ(holds(names, "small"), c.small) << testing::PrintToString(c.more);
    EXPECT_EQ(holds(names, "file"), c.deep) << testing::PrintToString(c.more);
  }
  const auto chart = run_vorn({"--quantity=apparent-size", tree_->root()}).out;
  EXPECT_EQ(chart.find("small"), std::string::npos);
}

// A tree read from a document or an export is the tree a scan would draw.
TEST_F(HtmlPage, DocumentsAndExportsDrawTheScannedTree) {
  const auto scanned = data_of(run_vorn(page_args({"--min-ratio=0"})).out);
  const auto document = run_vorn({"--json-output", "--quantity=apparent-size", "--min-ratio=0",
                                  "--max-depth=inf", tree_->root()})
                            .out;
  const auto from_document = data_of(run_vorn({"--html-output", "--json-input"}, document).out);
  EXPECT_EQ(from_document.at("nodes"), scanned.at("nodes"));
  EXPECT_EQ(from_document.at("quantity"), "bytes");
  const auto exported = run_vorn({"--ncdu-output", tree_->root()}).out;
  const auto from_export = data_of(
      run_vorn({"--html-output", "--ncdu-input", "--quantity=apparent-size", "--min-ratio=0"},
               exported)
          .out);
  EXPECT_EQ(from_export.at("nodes"), scanned.at("nodes"));
}

TEST_F(HtmlPage, ExclusionsLeaveEntriesOut) {
  const auto names = names_of(run_vorn(page_args({"--exclude=*.log"})).out);
  EXPECT_FALSE(holds(names, "one.log"));
  EXPECT_TRUE(holds(names, "big"));
}

// Entries are counted where nothing can have been left out: no cull, and the subtree above
// the depth limit's last level (or item counts as the sizes).
TEST_F(HtmlPage, WhatItCounts) {
  struct Case {
    std::vector<std::string> more;
    std::string quantity, items;
  };
  const Case cases[] = {
      {{}, "apparent-size", "null"},
      {{"--min-ratio=0", "--max-depth=inf"}, "block-size", "\"all\""},
      {{"--min-ratio=0", "--max-depth=3"}, "apparent-size", "3"},
      {{"--min-ratio=0.5", "--max-depth=inf"}, "apparent-size", "null"},
      {{}, "item-count", "\"size\""},
  };
  for (const auto& c : cases) {
    const auto page = run_vorn(page_args(c.more, c.quantity)).out;
    EXPECT_EQ(boost::json::serialize(data_of(page).at("items")), c.items)
        << testing::PrintToString(c.more);
  }
  const auto document = run_vorn({"--json-output", "--min-ratio=0", tree_->root()}).out;
  EXPECT_EQ(data_of(run_vorn({"--html-output", "--json-input"}, document).out).at("items"),
            nullptr);
}

TEST(HtmlPageOfLinks, SeveralPathsAndTheHardlinkSummary) {
  TempTree tree;
  tree.file("a/x", 5000);
  tree.hardlink("a/x", "b/y");
  tree.file("b/z", 3000);
  const std::vector<std::string> paths{tree.path("a"), tree.path("b")};
  std::vector<std::string> args{"--html-output", "-H", "--quantity=apparent-size"};
  args.insert(args.end(), paths.begin(), paths.end());
  const auto r = page_both_ways(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto data = data_of(r.out);
  EXPECT_EQ(data.at("joined"), true);
  EXPECT_EQ(data.at("nodes").as_array()[0], "(total)");
  // The summary is the one after the chart of the same run.
  std::vector<std::string> chart_args{"-H", "--quantity=apparent-size"};
  chart_args.insert(chart_args.end(), paths.begin(), paths.end());
  const std::string chart = run_vorn(chart_args).out;
  const auto summary = chart.substr(chart.find("Hardlinks detected!"));
  EXPECT_NE(r.out.find("<h2>Hardlinks</h2>\n<pre>" + summary + "</pre>"), std::string::npos)
      << summary;
}

TEST(HtmlPageRefused, BesideTheOtherProducts) {
  for (const auto* other : {"--json-output", "--ncdu-output"}) {
    const auto r = run_vorn({"--html-output", other, "."});
    EXPECT_EQ(r.status, 2) << other;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("excludes"), std::string::npos) << r.err;
  }
}

TEST(HtmlPageOutput, AClosedPipeIsASerializationFailure) {
  TempTree tree;
  tree.file("f", 10);
  const auto r = test::run_vorn_into_closed_pipe({"--html-output", tree.root()});
  EXPECT_EQ(r.err, "\r\r[error] SerializationFailure: Broken pipe (os error 32)\n");
  EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace vorn
