/*
 * Checks which directories remove_overlapping_paths drops from an argument list: repeats of one
 * directory, and directories inside another listed one. SetUp builds a small tree and makes it the
 * working directory, and `removed` edits a copy of the list and returns what is left, so both
 * order and spelling are compared.
 */
#include "app/overlapping_paths.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vorn {

namespace {

namespace fs = std::filesystem;

// A fresh temporary directory made the working directory for the test, so that the
// arguments can be written as a user types them.
class OverlappingPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vorn-overlap-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    old_cwd_ = fs::current_path();
    // Must come before the entries below, which are created by relative paths.
    fs::current_path(root_);
    fs::create_directories("a/b/c");
    fs::create_directories("ab");
    std::ofstream("a/f") << "data";
    fs::create_directory_symlink("a", "l");
  }
  void TearDown() override {
    std::error_code ec;
    // The process leaves the directory before it is deleted, and the error code keeps the teardown
    // from throwing.
    fs::current_path(old_cwd_, ec);
    fs::remove_all(root_, ec);
  }

  static std::vector<std::string> removed(std::vector<std::string> arguments) {
    remove_overlapping_paths(arguments);
    return arguments;
  }

  fs::path root_;
  fs::path old_cwd_;
};

using Args = std::vector<std::string>;

}  // namespace

TEST_F(OverlappingPaths, SameDirectoryKeepsTheFirstForm) {
  EXPECT_EQ(removed({"a", "./a"}), (Args{"a"}));
  EXPECT_EQ(removed({"./a", "a"}), (Args{"./a"}));
  const std::string absolute = (root_ / "a").string();
  EXPECT_EQ(removed({"a/", absolute, ".//a/."}), (Args{"a/"}));
  // The last three arguments all name a, so the first spelling of it stays. A missing path cannot
  // be matched and is kept.
  EXPECT_EQ(removed({"b-missing", "a/b/../", "a", "a/b/.."}), (Args{"b-missing", "a/b/../"}));
}

TEST_F(OverlappingPaths, OutermostDirectoryStaysWhereverItStands) {
  EXPECT_EQ(removed({"a/b", "a"}), (Args{"a"}));
  EXPECT_EQ(removed({"a", "a/b", "a/b/c"}), (Args{"a"}));
  // a/b/c and a/b both fall to a, though it comes last; the others keep their order.
  EXPECT_EQ(removed({"a/b/c", "ab", "a/b", "a"}), (Args{"ab", "a"}));
}

TEST_F(OverlappingPaths, OnlyRealDirectoriesTakePart) {
  EXPECT_EQ(removed({"a", "l"}), (Args{"a", "l"}));          // l is a symlink to a
  EXPECT_EQ(removed({"a", "a/f"}), (Args{"a", "a/f"}));      // a file inside a
  EXPECT_EQ(removed({"a/f", "a/f"}), (Args{"a/f", "a/f"}));  // files are never removed
  EXPECT_EQ(removed({"a", "missing", "./a"}), (Args{"a", "missing"}));
  EXPECT_EQ(removed({"missing", "missing"}), (Args{"missing", "missing"}));
}

TEST_F(OverlappingPaths, NamesSharingAPrefixAreDifferentDirectories) {
  // The first path is a text prefix of the second, so the comparison has to go by components.
  const Args both = {(root_ / "a").string(), (root_ / "ab").string()};
  EXPECT_EQ(removed(both), both);
  EXPECT_EQ(removed({"ab", "a"}), (Args{"ab", "a"}));
}

TEST_F(OverlappingPaths, NothingToRemoveLeavesTheListAsItIs) {
  EXPECT_EQ(removed({}), Args{});
  EXPECT_EQ(removed({"a"}), Args{"a"});
  // a/b lies in the directory l points to, but a symlink removes nothing.
  EXPECT_EQ(removed({"a/b", "ab", "l"}), (Args{"a/b", "ab", "l"}));
}

}  // namespace vorn
