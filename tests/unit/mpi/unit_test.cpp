// Units: a directory's place travels as names with devices and inodes, and the receiving
// side re-opens it from the path argument, component by component, reading what was not read
// there, or refuses a directory that is no longer the one listed.
#include "mpi/unit.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/temp_tree.hpp"

namespace vorn::mpi {
namespace {

Metadata status_of(const std::string& path) {
  Metadata m;
  EXPECT_EQ(fs_scan::read_metadata(path.c_str(), m), 0) << path;
  return m;
}

// The chain root/a/b as the listing rank holds it, b with its entries as read there.
struct Place {
  Place(const test::TempTree& tree, std::vector<fs_scan::AdoptedEntry> entries, Metadata b_status)
      : root_name(tree.root()) {
    root = std::make_unique<fs_scan::Directory>(nullptr, root_name, root_name.c_str(),
                                                status_of(tree.root()));
    a = std::make_unique<fs_scan::Directory>(root.get(), "a", "a", status_of(tree.path("a")));
    b = fs_scan::adopt_directory(a.get(), "b", "b", b_status, entries, nullptr).directory;
  }
  std::string root_name;
  std::unique_ptr<fs_scan::Directory> root, a, b;
};

TEST(Unit, TheReceivingSideReopensThePlaceAndReadsTheEntries) {
  test::TempTree tree;
  tree.file("a/b/seven", 7);
  tree.file("a/b/three", 3);
  const Metadata seven = status_of(tree.path("a/b/seven"));
  const Metadata three{};  // as the listing rank had it: the unit does not carry it
  const Place place(tree,
                    {{.name = "seven", .metadata = &seven}, {.name = "three", .metadata = &three}},
                    status_of(tree.path("a/b")));
  const std::string bytes =
      encode_unit({.key = {2, 5}, .depth = 3, .root_device = 42}, *place.b, {0, 1}, false);
  auto unit = Unit::decode(bytes);
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->header().key, (UnitKey{2, 5}));
  EXPECT_EQ(unit->header().root_device, std::optional<DeviceNumber>{42});
  EXPECT_EQ(unit->path(), tree.path("a/b"));
  auto listing = unit->adopt(nullptr);
  ASSERT_TRUE(listing.directory) << listing.open_error;
  ASSERT_EQ(listing.directory->size(), 2u);
  EXPECT_EQ(listing.directory->entry_name(1), "three");
  EXPECT_EQ(listing.directory->entry(1).metadata.len, 3u);
  EXPECT_EQ(listing.directory->entry(1).metadata.ino, status_of(tree.path("a/b/three")).ino);
  EXPECT_EQ(listing.directory->path(), tree.path("a/b"));
}

TEST(Unit, ADirectoryReplacedSinceItWasListedIsNotRead) {
  test::TempTree tree;
  tree.file("a/b/x", 1);
  Metadata wrong = status_of(tree.path("a/b"));
  wrong.ino += 1;
  const Metadata x = status_of(tree.path("a/b/x"));
  const Place place(tree, {{.name = "x", .metadata = &x}}, wrong);
  auto unit = Unit::decode(encode_unit({.key = {0, 0}, .depth = 1}, *place.b, {0}, false));
  ASSERT_TRUE(unit);
  const auto listing = unit->adopt(nullptr);
  EXPECT_FALSE(listing.directory);
  EXPECT_EQ(listing.open_error, ENOENT);
}

TEST(Unit, ShortenedBytesHoldNoUnit) {
  test::TempTree tree;
  tree.file("a/b/x", 1);
  const Metadata x = status_of(tree.path("a/b/x"));
  const Place place(tree, {{.name = "x", .metadata = &x}}, status_of(tree.path("a/b")));
  const std::string bytes = encode_unit({.key = {1, 1}, .depth = 1}, *place.b, {0});
  ASSERT_TRUE(Unit::decode(bytes));
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(Unit::decode(std::string_view(bytes).substr(0, n))) << n;
  }
}

}  // namespace
}  // namespace vorn::mpi
