// Frontiers and the registry: an idle rank gets about half of the unclaimed subdirectories of
// the shallowest open directory, never a file and never what a worker here has claimed, and
// every entry given away leaves a placeholder naming its unit.
#include "mpi/frontier.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fs_tree_builder/entry_filter.hpp"
#include "mpi/unit.hpp"
#include "support/temp_tree.hpp"

namespace vorn::mpi {
namespace {

using Tree = DataTree<OsStringDisplay, Bytes>;

Metadata directory_status(std::uint64_t ino) {
  return Metadata{.dev = 9, .ino = ino, .len = 4096, .blocks = 8, .nlink = 2, .is_dir = true};
}
Metadata file_status(std::uint64_t ino) {
  return Metadata{.dev = 9, .ino = ino, .len = 10, .blocks = 1, .nlink = 1, .is_dir = false};
}

// A directory re-created with statuses given, so nothing is read from disk; `kinds` holds
// 'd' for a subdirectory and 'f' for a file, named after their places.
struct Listed {
  Listed(const fs_scan::Directory* parent, const char* name, std::string kinds) : name_(name) {
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      names.push_back(std::string(1, kinds[i]) + std::to_string(i));
      statuses.push_back(kinds[i] == 'd' ? directory_status(100 + i) : file_status(100 + i));
    }
    std::vector<fs_scan::AdoptedEntry> entries;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      entries.push_back({.name = names[i], .metadata = &statuses[i]});
    }
    directory =
        fs_scan::adopt_directory(parent, name_, name_, directory_status(1), entries, nullptr)
            .directory;
  }
  const char* name_;
  std::vector<std::string> names;
  std::vector<Metadata> statuses;
  std::unique_ptr<fs_scan::Directory> directory;
};

std::vector<std::string> entry_names(const Unit& unit) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < unit.entry_count(); ++i) out.emplace_back(unit.entry_name(i));
  return out;
}

TEST(Frontier, GivesHalfTheUnclaimedSubdirectoriesFromTheEndAndLeavesPlaceholders) {
  Registry registry(1, true);
  ExportLog log;
  const Listed r(nullptr, "/r", "fddfddd");
  Frontier frontier(&registry, *r.directory, 7, 2, std::nullopt, log);
  ASSERT_TRUE(frontier.claim(1));  // a worker here has started d1
  EXPECT_EQ(registry.backlog(), 4u);

  const auto bytes = registry.give();
  ASSERT_TRUE(bytes);
  const auto unit = Unit::decode(*bytes);
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->header().key, (UnitKey{1, 0}));
  EXPECT_EQ(unit->header().depth, 2u);
  EXPECT_EQ(entry_names(*unit), (std::vector<std::string>{"d5", "d6"}));
  EXPECT_EQ(registry.backlog(), 2u);

  for (std::size_t k : {0, 2, 3, 4}) EXPECT_TRUE(frontier.claim(k)) << k;
  EXPECT_FALSE(frontier.claim(5));
  EXPECT_FALSE(frontier.claim(6));
  // Everything left is claimed: nothing more to give.
  EXPECT_FALSE(registry.give());

  Tree::Children children(7);
  frontier.collect(children);
  EXPECT_TRUE(frontier.incomplete());
  EXPECT_EQ(read_placeholder(children[5].name().bytes())->entry, std::optional<std::size_t>{0});
  EXPECT_EQ(read_placeholder(children[6].name().bytes())->key, (UnitKey{1, 0}));
  EXPECT_FALSE(read_placeholder(children[4].name().bytes()));
  EXPECT_EQ(log.take(), (std::vector<UnitKey>{{1, 0}}));
}

TEST(Frontier, TheShallowestDirectoryGivesFirst) {
  Registry registry(0, true);
  ExportLog log;
  const Listed r(nullptr, "/r", "dd");
  const Listed deep(r.directory.get(), "d0", "ddddd");
  Frontier outer(&registry, *r.directory, 2, 5, std::nullopt, log);
  Frontier inner(&registry, *deep.directory, 5, 4, std::nullopt, log);
  const auto unit = Unit::decode(*registry.give());
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->path(), "/r");
  EXPECT_EQ(entry_names(*unit), (std::vector<std::string>{"d1"}));
  const auto second = Unit::decode(*registry.give());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->path(), "/r");
  EXPECT_EQ(entry_names(*second), (std::vector<std::string>{"d0"}));
  const auto third = Unit::decode(*registry.give());
  ASSERT_TRUE(third);
  EXPECT_EQ(third->path(), "/r/d0");
  EXPECT_EQ(entry_names(*third), (std::vector<std::string>{"d3", "d4"}));
}

TEST(Frontier, ADisabledRegistryOpensNothing) {
  Registry registry(0, false);
  ExportLog log;
  const Listed r(nullptr, "/r", "ddd");
  Frontier frontier(&registry, *r.directory, 3, 2, std::nullopt, log);
  EXPECT_EQ(registry.backlog(), 0u);
  EXPECT_FALSE(registry.give());
  for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(frontier.claim(k));
  Tree::Children children(3);
  frontier.collect(children);
  EXPECT_FALSE(frontier.incomplete());
}

TEST(Frontier, ADeferredDirectoryGivesAnyEntryByNameAndTheOtherSideReadsIt) {
  test::TempTree tree;
  tree.dir("wide");
  for (int i = 0; i < 1100; ++i) tree.file("wide/f" + std::to_string(i), i % 7);
  Metadata status;
  ASSERT_EQ(fs_scan::read_metadata(tree.path("wide").c_str(), status), 0);
  const std::string root = tree.path("wide");
  auto listing = fs_scan::open_and_list(nullptr, root, root.c_str(), status, nullptr,
                                        fs_scan::LeftOut::Dropped, true);
  ASSERT_TRUE(listing.directory);
  ASSERT_TRUE(listing.directory->deferred());
  Registry registry(0, true);
  ExportLog log;
  Frontier frontier(&registry, *listing.directory, 1100, 1, std::nullopt, log);
  EXPECT_EQ(registry.backlog(), 1100u);
  auto unit = Unit::decode(*registry.give());
  ASSERT_TRUE(unit);
  ASSERT_EQ(unit->entry_count(), 550u);
  // Names without status, fewer than a directory is deferred for: left for their builds there
  // too, which read them in parallel; one read by hand here.
  auto there = unit->adopt(nullptr, fs_scan::LeftOut::Dropped, true);
  ASSERT_TRUE(there.directory);
  EXPECT_TRUE(there.directory->deferred());
  EXPECT_EQ(there.directory->entry(7).error, fs_scan::kUnread);
  there.directory->read_status(7);
  const std::string name(there.directory->entry_name(7));
  EXPECT_EQ(there.directory->entry(7).metadata.len, std::stoul(name.substr(1)) % 7);
}

}  // namespace
// Leaves out names starting with 'x' and, when it looks into directories, every subdirectory
// holding a file TAG.
class MarkingFilter : public fs_scan::EntryFilter {
 public:
  explicit MarkingFilter(bool looks) : looks_(looks) {}
  bool excludes_root(std::string_view) const override { return false; }
  bool excludes(const fs_scan::ListedDirectory&, std::string_view name) const override {
    return name.starts_with("x");
  }
  bool looks_into_directories() const override { return looks_; }
  bool excludes_subdirectory(const fs_scan::ListedSubdirectory& directory) const override {
    char start[1];
    return directory.read_file_start("TAG", start, sizeof start) >= 0;
  }

 private:
  bool looks_;
};

// A listing for an export keeps what the filter leaves out, marked: those entries stay where
// they were listed, leaves of that rank's tree, whether the directory was read whole or
// deferred.
TEST(Frontier, WhatAMarkedListingLeftOutIsNeverGiven) {
  test::TempTree tree;
  tree.file("small/tagged/TAG", 1);
  tree.dir("small/xdir");
  tree.dir("small/kept");
  tree.dir("small/also");
  for (int i = 0; i < 2200; ++i)
    tree.file("wide/" + std::string(i % 4 ? "f" : "x") + std::to_string(i), 1);
  for (const auto& [name, looks, given] :
       {std::tuple<std::string, bool, std::size_t>{"small", true, 2}, {"wide", false, 1650}}) {
    SCOPED_TRACE(name);
    const MarkingFilter filter(looks);
    Metadata status;
    const std::string root = tree.path(name);
    ASSERT_EQ(fs_scan::read_metadata(root.c_str(), status), 0);
    auto listing = fs_scan::open_and_list(nullptr, root, root.c_str(), status, &filter,
                                          fs_scan::LeftOut::Marked, true);
    ASSERT_TRUE(listing.directory);
    const std::size_t n = listing.directory->size();
    ASSERT_EQ(n, name == "small" ? 4u : 2200u);
    EXPECT_EQ(listing.directory->deferred(), !looks);
    Registry registry(0, true);
    ExportLog log;
    Frontier frontier(&registry, *listing.directory, n, 1, std::nullopt, log);
    EXPECT_EQ(registry.backlog(), given);
    std::vector<std::string> away;
    while (const auto bytes = registry.give()) {
      const auto unit = Unit::decode(*bytes);
      ASSERT_TRUE(unit);
      for (const auto& e : entry_names(*unit)) away.push_back(e);
    }
    EXPECT_EQ(away.size(), given);
    for (const auto& e : away) {
      EXPECT_FALSE(e.starts_with("x") || e == "tagged") << e;
    }
  }
}

}  // namespace vorn::mpi
