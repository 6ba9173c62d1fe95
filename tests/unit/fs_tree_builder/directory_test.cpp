// A directory whose descriptor was given up for want of descriptors is opened again by name
// when its next subdirectory opens itself; it must then still be the directory that was
// listed. These tests take the descriptors away as the scan does (an opening that meets the
// descriptor limit), one step at a time on one thread, so nothing depends on timing.
#include "fs_tree_builder/directory.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_tree.hpp"

namespace vorn::fs_scan {
namespace {

using test::TempTree;

// The listing of the root directory at `path`, which must outlive it.
Listing list_root(const std::string& path) {
  Metadata metadata;
  EXPECT_EQ(read_metadata(path.c_str(), metadata), 0) << path;
  return open_and_list(nullptr, path, path.c_str(), metadata, nullptr);
}

// The listing of the subdirectory `name` of `parent`, as the scan makes it: by its entry.
Listing list_child(const Directory& parent, std::string_view name) {
  for (std::size_t i = 0; i < parent.size(); ++i) {
    if (parent.entry_name(i) == name) {
      return open_and_list(&parent, parent.entry_name(i), parent.entry_c_name(i),
                           parent.entry(i).metadata, nullptr);
    }
  }
  ADD_FAILURE() << "no entry " << name << " in " << parent.path();
  return {};
}

std::vector<std::string> names(const Directory& dir) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < dir.size(); ++i) out.emplace_back(dir.entry_name(i));
  return out;
}

// Opens `name` below `dir` while no descriptor is free: the opening gives up the descriptors
// its ancestors still keep for their other subdirectories, as the scan does when it runs out.
void open_with_no_descriptor_free(const Directory& dir, std::string_view name) {
  rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  const int lowest_free = ::open("/", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit none = old;
  none.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  // Whether it then gets a descriptor from the ones given up does not matter here.
  const Listing listing = list_child(dir, name);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
}

TEST(DirectoryReopen, ReplacedDirectoryEndsWithAnErrorForEveryLaterSubdirectory) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "in place");
    TempTree t;
    t.dir("r/a/x/deeper");
    t.file("r/a/y/mine", 1);
    t.file("r/a/z/mine", 1);
    // The same names in the other directory: opened in its place, they would list.
    t.file("r/b/y/other", 1);
    t.file("r/b/z/other", 1);

    const std::string root_path = t.path("r");
    const Listing root = list_root(root_path);
    ASSERT_TRUE(root.directory);
    const Listing a = list_child(*root.directory, "a");
    ASSERT_TRUE(a.directory);
    const Listing x = list_child(*a.directory, "x");
    ASSERT_TRUE(x.directory);
    // r and a still wait for b, y and z: their descriptors go.
    ASSERT_NO_FATAL_FAILURE(open_with_no_descriptor_free(*x.directory, "deeper"));
    if (replaced) {
      ASSERT_EQ(std::rename(t.path("r/a").c_str(), t.path("moved").c_str()), 0);
      ASSERT_EQ(std::rename(t.path("r/b").c_str(), t.path("r/a").c_str()), 0);
    }

    for (const char* name : {"y", "z"}) {
      SCOPED_TRACE(name);
      const Listing sub = list_child(*a.directory, name);
      if (replaced) {
        EXPECT_FALSE(sub.directory);
        EXPECT_EQ(sub.open_error, ENOENT);
      } else {
        ASSERT_TRUE(sub.directory) << sub.open_error;
        EXPECT_EQ(names(*sub.directory), std::vector<std::string>{"mine"});
      }
    }
  }
}

}  // namespace
}  // namespace vorn::fs_scan
