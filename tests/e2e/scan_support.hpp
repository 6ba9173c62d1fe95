#pragma once
// Helpers shared by the end-to-end tests that scan a tree made for the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/run_vorn.hpp"
#include "support/temp_tree.hpp"

namespace vorn::test {

// Options that make a chart independent of the terminal and of the block allocator.
inline std::vector<std::string> exact_chart(std::vector<std::string> more = {}) {
  std::vector<std::string> args{"--quantity=apparent-size", "--bytes-format=plain",
                                "--total-width=60"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Runs vorn once with one worker and once with eight; a scan must not depend on how its work
// was split, so the two runs must agree on standard output as `comparable` leaves it (what
// differs between any two runs taken out) and on the rest byte for byte. Returns the first run.
inline RunResult runs_agree(std::vector<std::string> args, const std::string& cwd,
                            std::string (*comparable)(const std::string&)) {
  auto one = args;
  one.insert(one.begin(), "--threads=1");
  auto eight = args;
  eight.insert(eight.begin(), "--threads=8");
  const auto a = run_vorn(one, "", cwd);
  const auto b = run_vorn(eight, "", cwd);
  EXPECT_EQ(comparable(a.out), comparable(b.out))
      << "stdout differs between --threads=1 and --threads=8";
  EXPECT_EQ(a.err, b.err) << "stderr differs between --threads=1 and --threads=8";
  EXPECT_EQ(a.status, b.status);
  return a;
}

// runs_agree on the whole of standard output.
inline RunResult scan_both_ways(std::vector<std::string> args, const std::string& cwd = "") {
  return runs_agree(std::move(args), cwd, [](const std::string& out) { return out; });
}

// What follows the first line of an ncdu export, which holds the time it was written.
inline std::string export_body(const std::string& text) {
  const auto end = text.find('\n');
  return end == std::string::npos ? text : text.substr(end + 1);
}

// runs_agree for an ncdu export: everything after the first line.
inline RunResult export_both_ways(std::vector<std::string> args, const std::string& cwd = "") {
  return runs_agree(std::move(args), cwd, export_body);
}

// An HTML page without the time it was made: the one text in it that two runs over the same
// tree do not share.
inline std::string page_without_date(const std::string& text) {
  std::string page = text;
  const auto at = page.find("<time id=\"date\"");
  const auto end = page.find("</time>", at);
  if (at != std::string::npos && end != std::string::npos) page.erase(at, end - at);
  return page;
}

// runs_agree for an HTML page: everything but the date.
inline RunResult page_both_ways(std::vector<std::string> args, const std::string& cwd = "") {
  return runs_agree(std::move(args), cwd, page_without_date);
}

// A suite whose tests share one tree, made once: d/s0..s49, each holding 100 empty files.
// Its 5000 entries take a few milliseconds to scan with one worker, so scanning d many times
// outlasts a progress interval.
class FiveThousandEntries : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new test::TempTree;
    for (int d = 0; d < 50; ++d) {
      for (int f = 0; f < 100; ++f) {
        tree_->file("d/s" + std::to_string(d) + "/f" + std::to_string(f), 0);
      }
    }
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }
  static inline test::TempTree* tree_ = nullptr;
};

// The charts with exact numbers assume that a directory's own entry has 4096 bytes, as on
// ext4; other file systems give other figures.
inline bool directories_have_4096_bytes(const std::string& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && st.st_size == 4096;
}

#define VORN_REQUIRE_4096_BYTE_DIRECTORIES(dir)                                    \
  if (!::vorn::test::directories_have_4096_bytes(dir))                             \
  GTEST_SKIP() << "the temporary directory's file system does not give 4096-byte " \
                  "directories"

}  // namespace vorn::test
