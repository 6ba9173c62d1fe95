// Leaving entries out: hidden names, tagged cache directories, and what the command line
// refuses. Entries are counted, not measured, so the charts hold on any file system. The
// patterns are checked against GNU du in du_oracle_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/run_vorn.hpp"
#include "e2e/scan_support.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::run_vorn;
using test::scan_both_ways;
using test::TempTree;

constexpr const char* kCacheTag =
    "Signature: 8a477f597d28d172789f06886806bc55\n# This file is a cache directory tag.\n";

void write_file(const TempTree& tree, const std::string& relative, const std::string& text) {
  tree.file(relative, 0);
  std::FILE* f = std::fopen(tree.path(relative).c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

class Exclude : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.file("r/.git/objects/o1", 10);
    tree_.file("r/.git/HEAD", 10);
    tree_.file("r/.git/config", 10);
    tree_.file("r/a/.env", 10);
    tree_.file("r/a/b", 10);
    tree_.file("r/a/c", 10);
    write_file(tree_, "r/cache/CACHEDIR.TAG", kCacheTag);
    tree_.file("r/cache/big/f1", 10);
    tree_.file("r/cache/big/f2", 10);
    write_file(tree_, "r/.cache/CACHEDIR.TAG", kCacheTag);
    // Cut short, or with another beginning: not a cache.
    write_file(tree_, "r/short/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc5");
    write_file(tree_, "r/other/CACHEDIR.TAG", "signature: 8a477f597d28d172789f06886806bc55");
    for (const char* name : {"x1", "x2", "x3", "x4"}) tree_.file(std::string("r/other/") + name, 1);
  }
  test::RunResult count(std::vector<std::string> more, const std::string& cwd = "") const {
    std::vector<std::string> args{"--quantity=item-count", "--bytes-format=plain",
                                  "--total-width=50", "--min-ratio=0"};
    args.insert(args.end(), more.begin(), more.end());
    return scan_both_ways(args, cwd.empty() ? tree_.root() : cwd);
  }
  TempTree tree_;
};

TEST_F(Exclude, HiddenEntriesBelowTheArgumentsAreLeftOut) {
  // 25 entries: .git 5, a 4 (.env one of them), cache 5, .cache 2, short 2, other 6.
  const auto r = count({"--exclude-hidden", "--max-depth=2", "r"});
  EXPECT_EQ(r.out,
            " 2   ┌──short│████                           │ 12%\n"
            " 3   ├──a    │█████                          │ 18%\n"
            " 5   ├──cache│█████████                      │ 29%\n"
            " 6   ├──other│███████████                    │ 35%\n"
            "17 ┌─┴r      │███████████████████████████████│100%\n");
  EXPECT_EQ(r.err, "\r\r");
  EXPECT_EQ(r.status, 0);
}

// The arguments themselves stay, "." and a hidden directory named on the command line alike.
TEST_F(Exclude, HiddenArgumentsStay) {
  const auto dot = count({"--exclude-hidden", "--max-depth=1", "."}, tree_.path("r"));
  EXPECT_EQ(dot.out, "17 ┌──.│█████████████████████████████████████│100%\n");
  const auto git = count({"--exclude-hidden", "--max-depth=1", "r/.git"});
  EXPECT_EQ(git.out, "5 ┌──r/.git│█████████████████████████████████│100%\n");
}

TEST_F(Exclude, TaggedCacheDirectoriesAreLeftOutWhole) {
  const auto r = count({"--exclude-caches", "--max-depth=2", "r"});
  EXPECT_EQ(r.out,
            " 2   ┌──short│███                            │ 11%\n"
            " 4   ├──a    │███████                        │ 22%\n"
            " 5   ├──.git │█████████                      │ 28%\n"
            " 6   ├──other│██████████                     │ 33%\n"
            "18 ┌─┴r      │███████████████████████████████│100%\n");
  // A cache named as an argument is measured: only what lies below an argument is judged.
  const auto cache = count({"--exclude-caches", "--max-depth=1", "r/cache"});
  EXPECT_EQ(cache.out, "5 ┌──r/cache│████████████████████████████████│100%\n");
  EXPECT_EQ(cache.err, "\r\r");
}

TEST_F(Exclude, PatternsFromAFileAndOnTheCommandLineAddUp) {
  write_file(tree_, "patterns", "cache\n\n.*  \n");
  const auto r = count({"-X", tree_.path("patterns"), "--exclude=short", "--max-depth=1", "r"});
  // Left: r, a, b, c, other and its five entries.
  EXPECT_EQ(r.out, "10 ┌──r│█████████████████████████████████████│100%\n");
  EXPECT_EQ(r.status, 0);
  // "-" reads the patterns from standard input, as du does.
  const auto piped = run_vorn({"--quantity=item-count", "--bytes-format=plain", "--total-width=50",
                               "--max-depth=1", "-X", "-", "--exclude=short", "r"},
                              "cache\n\n.*  \n", tree_.root());
  EXPECT_EQ(piped.out, r.out);
}

TEST(ExcludeRefusals, ACommandLineErrorWithTheUsageAndStatusTwo) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--json-input", "--exclude=x"}, "error: --json-input excludes --exclude\n"},
      {{"--json-input", "-X", "/dev/null"}, "error: --json-input excludes --exclude-from\n"},
      {{"--exclude-caches", "--json-input"}, "error: --json-input excludes --exclude-caches\n"},
      {{"--json-input", "--exclude-hidden"}, "error: --json-input excludes --exclude-hidden\n"},
      {{"-X", "/nonexistent/patterns", "."},
       "error: --exclude-from: cannot read '/nonexistent/patterns': No such file or "
       "directory\n"},
      {{"--exclude-from=/", "."}, "error: --exclude-from: cannot read '/': Is a directory\n"},
  };
  for (const auto& [args, message] : cases) {
    const auto r = run_vorn(args, "{}");
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nUsage: vorn [OPTIONS] [FILES]...\n"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace vorn
