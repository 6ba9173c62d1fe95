/*
 * Checks that HardlinkList keeps one record per pair of inode number and device, appends further
 * paths to it and refuses a finding whose size or link count disagrees with the stored one.
 * Results are read back through `records`, which gathers the visits into a sorted map, or through
 * into_reflection, which uses the list up and returns sorted entries. The final test adds from
 * many threads at once.
 */
#include "hardlink/hardlink_list.hpp"

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vorn {

namespace {

// Every record as a sorted map, whatever the shard order.
template <Size S>
std::map<std::pair<std::uint64_t, DeviceNumber>, Value<S>> records(const HardlinkList<S>& list) {
  std::map<std::pair<std::uint64_t, DeviceNumber>, Value<S>> out;
  list.for_each([&](const InodeKey& key, const Value<S>& value) {
    // emplace does not overwrite, so a key visited a second time is reported here instead of
    // silently replacing the first value.
    const bool fresh = out.emplace(std::pair{key.ino, key.dev}, value).second;
    EXPECT_TRUE(fresh) << "key visited twice: " << key.ino << "," << key.dev;
  });
  return out;
}

}  // namespace

TEST(HardlinkList, LinksOfOneInodeShareOneRecordInInsertionOrder) {
  HardlinkList<Bytes> list;
  ASSERT_TRUE(list.add(7, 1, Bytes{10}, 3, "r/a/x"));
  ASSERT_TRUE(list.add(7, 1, Bytes{10}, 3, "r/b/y"));
  const auto got = records(list);
  ASSERT_EQ(got.size(), 1u);
  const Value<Bytes>& v = got.at({7, 1});
  EXPECT_EQ(v.size, Bytes{10});
  EXPECT_EQ(v.links, 3u);  // three links, two met
  EXPECT_EQ(v.paths.paths(), (std::vector<std::string>{"r/a/x", "r/b/y"}));
}

TEST(HardlinkList, SameInodeOnTwoDevicesIsTwoRecords) {
  HardlinkList<Blocks> list;
  ASSERT_TRUE(list.add(7, 1, Blocks{8}, 2, "a"));
  // The size differs from the one stored for device 1. If the key ignored the device, this add
  // would fail as a size conflict.
  ASSERT_TRUE(list.add(7, 2, Blocks{16}, 2, "b"));
  const auto got = records(list);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got.at({7, 1}).paths.paths(), std::vector<std::string>{"a"});
  EXPECT_EQ(got.at({7, 2}).size, Blocks{16});
}

TEST(HardlinkList, ConflictingFindingsLeaveTheFirstRecordUnchanged) {
  HardlinkList<Bytes> list;
  ASSERT_TRUE(list.add(7, 1, Bytes{10}, 2, "first"));

  auto size_conflict = list.add(7, 1, Bytes{11}, 2, "other-size");
  ASSERT_FALSE(size_conflict);
  // get_if gives null when the error holds the other alternative, so the pointer is asserted
  // before it is read.
  const auto* sc = std::get_if<SizeConflict<Bytes>>(&size_conflict.error());
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(sc->ino, 7u);
  EXPECT_EQ(sc->dev, 1u);
  EXPECT_EQ(sc->stored, Bytes{10});
  EXPECT_EQ(sc->given, Bytes{11});

  // Size is checked before the link count: a finding differing in both is a size conflict.
  auto both = list.add(7, 1, Bytes{12}, 5, "both");
  ASSERT_FALSE(both);
  EXPECT_TRUE(std::holds_alternative<SizeConflict<Bytes>>(both.error()));

  auto links_conflict = list.add(7, 1, Bytes{10}, 3, "other-links");
  ASSERT_FALSE(links_conflict);
  const auto* lc = std::get_if<LinksConflict>(&links_conflict.error());
  ASSERT_NE(lc, nullptr);
  EXPECT_EQ(lc->stored, 2u);
  EXPECT_EQ(lc->given, 3u);

  const auto got = records(list);
  ASSERT_EQ(got.size(), 1u);
  // Comparing the whole value also shows that none of the three refused paths was appended.
  EXPECT_EQ(got.at({7, 1}), (Value<Bytes>{Bytes{10}, 2, LinkPathList("first")}));
}

TEST(HardlinkList, PathsAreRawBytesAndRepeatsAreKept) {
  HardlinkList<Bytes> list;
  // Four bytes: a, 0xff, a newline and b. The 0xff makes the name invalid as UTF-8, so any text
  // conversion on the way would show.
  const std::string odd("a\xff\nb", 4);
  ASSERT_TRUE(list.add(1, 1, Bytes{1}, 2, odd));
  ASSERT_TRUE(list.add(1, 1, Bytes{1}, 2, odd));
  EXPECT_EQ(records(list).at({1, 1}).paths.paths(), (std::vector<std::string>{odd, odd}));
}

TEST(HardlinkList, ReflectionIsSortedByInoThenDevWithRepeatsCollapsed) {
  // Inserted out of order, into a table whose own order is not sorted either.
  HardlinkList<Bytes> list(2, 12345);
  const std::vector<std::pair<std::uint64_t, DeviceNumber>> keys = {
      {30, 2}, {5, 9}, {30, 1}, {1000, 0}, {5, 3}, {2, 7}, {999, 1}, {1, 1}};
  for (const auto& [ino, dev] : keys) {
    // The size equals the inode number and the path names the device, so a value that ended up
    // under the wrong key would be noticed after sorting.
    ASSERT_TRUE(list.add(ino, dev, Bytes{ino}, 3, "p/" + std::to_string(dev)));
    ASSERT_TRUE(list.add(ino, dev, Bytes{ino}, 3, "a"));
    ASSERT_TRUE(list.add(ino, dev, Bytes{ino}, 3, "a"));
  }
  std::vector<std::pair<std::uint64_t, DeviceNumber>> table_order;
  list.for_each(
      [&](const InodeKey& k, const Value<Bytes>&) { table_order.emplace_back(k.ino, k.dev); });
  auto sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_NE(table_order, sorted) << "pick another seed: this one happens to sort the table";

  // The list is given up here, so its table order has to be collected beforehand.
  const auto entries = std::move(list).into_reflection();
  std::vector<std::pair<std::uint64_t, DeviceNumber>> order;
  for (const auto& e : entries) {
    order.emplace_back(e.ino, e.dev);
    EXPECT_EQ(e.size, Bytes{e.ino});
    EXPECT_EQ(e.links, 3u);
    std::set<std::string> paths(e.paths.begin(), e.paths.end());
    // The set below would hide a repeat, so the count is checked on its own: three paths were
    // added, "a" twice, and two remain.
    EXPECT_EQ(e.paths.size(), 2u);
    EXPECT_EQ(paths, (std::set<std::string>{"a", "p/" + std::to_string(e.dev)}));
  }
  EXPECT_EQ(order, sorted);
}

TEST(HardlinkList, ShardCountIsAPowerOfTwoOfAtLeastTwo) {
  // Requests are rounded up: 0 becomes the minimum of 2, and 5 becomes 8.
  EXPECT_EQ(HardlinkList<Bytes>(0, 1).shard_count(), 2u);
  EXPECT_EQ(HardlinkList<Bytes>(5, 1).shard_count(), 8u);
  const std::size_t n = HardlinkList<Bytes>().shard_count();
  EXPECT_GE(n, 2u);
  // Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, while 6 & 5 is 4.
  EXPECT_EQ(n & (n - 1), 0u);
}

TEST(HardlinkList, ConcurrentFindingsOfTheSameInodesAreAllRecorded) {
  // Many threads record links of the same few inodes at once, each also trying a finding
  // with a changed size; every good link must arrive exactly once, no bad one at all.
  constexpr std::uint64_t kInodes = 1000;
  constexpr std::uint64_t kLinksEach = 50;
  HardlinkList<Bytes> list(4, process_hash_seed());
  for (std::uint64_t ino = 0; ino < kInodes; ++ino) {
    // The first link goes in before the threads start, which fixes the stored size. Otherwise a
    // changed size could arrive first, be stored, and cause the good findings to be refused.
    ASSERT_TRUE(list.add(ino, 1, Bytes{ino * 10}, kLinksEach, "p0"));
  }
  // Each index stands for one link: i % kInodes is the inode and i / kInodes the link. Index 1007
  // is link p1 of inode 7. Starting at kInodes skips p0.
  tbb::parallel_for(kInodes, kInodes * kLinksEach, [&](std::uint64_t i) {
    const std::uint64_t ino = i % kInodes;
    const std::string path = "p" + std::to_string(i / kInodes);
    EXPECT_FALSE(list.add(ino, 1, Bytes{ino * 10 + 1}, kLinksEach, path));
    EXPECT_TRUE(list.add(ino, 1, Bytes{ino * 10}, kLinksEach, path));
  });
  // Threads append in no fixed order, so the paths are compared as multisets, which still reveal a
  // missing or doubled link.
  std::multiset<std::string> want;
  for (std::uint64_t link = 0; link < kLinksEach; ++link) want.insert("p" + std::to_string(link));
  const auto got = records(list);
  ASSERT_EQ(got.size(), kInodes);
  for (std::uint64_t ino = 0; ino < kInodes; ++ino) {
    const Value<Bytes>& v = got.at({ino, 1});
    EXPECT_EQ(v.size, Bytes{ino * 10});
    EXPECT_EQ(std::multiset<std::string>(v.paths.begin(), v.paths.end()), want) << "ino " << ino;
  }
}

}  // namespace vorn
