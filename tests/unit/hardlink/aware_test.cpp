#include "hardlink/aware.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "hardlink/ignorant.hpp"

namespace vorn {

namespace {

// Remembers every HardlinkDetected event and how many records existed when it arrived.
struct RecordingReporter {
  const Aware<Bytes>* aware = nullptr;
  mutable std::mutex mutex;
  mutable std::vector<HardlinkDetected<Bytes>> events;
  mutable std::vector<std::size_t> records_before;

  void report(SizeMeasured<Bytes>) const {}
  void report(ErrorEncountered) const {}
  void report(HardlinkDetected<Bytes> e) const {
    std::lock_guard lock(mutex);
    events.push_back(e);
    records_before.push_back(aware ? aware->list().size() : 0);
  }
};
static_assert(Reporter<RecordingReporter, Bytes>);

// The path callable record() is given.
auto path(const char* p) {
  return [p] { return std::string(p); };
}

Metadata file(std::uint64_t ino, std::uint64_t nlink, DeviceNumber dev = 1) {
  Metadata m;
  m.ino = ino;
  m.dev = dev;
  m.nlink = nlink;
  return m;
}

}  // namespace

TEST(Aware, SingleLinkFilesAreNeitherReportedNorRecorded) {
  Aware<Bytes> aware;
  RecordingReporter reporter;
  bool path_asked = false;
  aware.record(file(5, 1), Bytes{10}, reporter, [&] {
    path_asked = true;
    return std::string("f");
  });
  aware.record(file(6, 0), Bytes{10}, reporter, [] { return std::string("g"); });
  EXPECT_TRUE(aware.list().empty());
  EXPECT_TRUE(reporter.events.empty());
  EXPECT_FALSE(path_asked);
}

TEST(Aware, ReportsBeforeRecordingAndReportsConflictsToo) {
  Aware<Bytes> aware;
  RecordingReporter reporter;
  reporter.aware = &aware;
  aware.record(file(5, 3), Bytes{10}, reporter, [] { return std::string("r/a"); });
  aware.record(file(5, 3), Bytes{10}, reporter, [] { return std::string("r/b"); });
  aware.record(file(5, 4), Bytes{10}, reporter, [] { return std::string("r/c"); });  // conflict

  ASSERT_EQ(reporter.events.size(), 3u);
  EXPECT_EQ(reporter.events[0].links, 3u);
  EXPECT_EQ(reporter.events[0].size, Bytes{10});
  EXPECT_EQ(reporter.events[2].links, 4u);
  EXPECT_EQ(reporter.records_before[0], 0u);  // the event came before the first add

  auto entries = std::move(aware).into_list().into_reflection();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].links, 3u);
  EXPECT_EQ(entries[0].paths, (std::vector<std::string>{"r/a", "r/b"}));
}

TEST(Aware, SummarizeCountsTheLiveRecordWithRepeats) {
  Aware<Bytes> aware;
  RecordingReporter reporter;
  aware.record(file(1, 2), Bytes{4096}, reporter, path("a"));
  aware.record(file(1, 2), Bytes{4096}, reporter, path("b"));
  aware.record(file(2, 2), Bytes{4096}, reporter, path("c"));
  EXPECT_TRUE(aware.settle_link_counts().empty());
  EXPECT_EQ(aware.summarize(), (Summary<Bytes>{2, 1, 4, 3, 2, Bytes{8192}, Bytes{4096}}));
}

TEST(Aware, FilesMetThroughMorePathsThanLinksCountAsManyLinksAsPaths) {
  // Two links met through four paths (a bind mount shows the directory twice), and one path
  // met three times for a file of two links; a third file is as it should be.
  Aware<Bytes> aware;
  RecordingReporter reporter;
  for (const char* p : {"r/y/f", "r/x/f", "r/x/g", "r/y/g"}) {
    aware.record(file(1, 2), Bytes{100}, reporter, path(p));
  }
  for (int i = 0; i < 3; ++i) aware.record(file(2, 2), Bytes{10}, reporter, path("r/s"));
  aware.record(file(3, 3), Bytes{1}, reporter, path("r/t"));
  aware.record(file(3, 3), Bytes{1}, reporter, path("r/u"));
  // Before settling, the summary already counts them so; it never fails.
  const Summary<Bytes> expected{3, 2, 10, 9, 7, Bytes{111}, Bytes{110}};
  EXPECT_EQ(aware.summarize(), expected);

  EXPECT_EQ(aware.settle_link_counts(), (std::vector<ExcessPaths>{{"r/s", 2, 3}, {"r/x/f", 2, 4}}));
  EXPECT_EQ(aware.summarize(), expected);
  EXPECT_TRUE(aware.settle_link_counts().empty());  // settled once and for all

  // The document's details carry the raised counts, so reading it back finds nothing amiss.
  auto entries = std::move(aware).into_list().into_reflection();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].links, 4u);
  EXPECT_EQ(entries[0].paths.size(), 4u);
  EXPECT_EQ(entries[1].links, 3u);
  EXPECT_EQ(entries[1].paths, std::vector<std::string>{"r/s"});
  EXPECT_EQ(entries[2].links, 3u);
}

TEST(ExcessPaths, WarningNamesTheFileQuotedAndBothCounts) {
  EXPECT_EQ(warning_line({"r/y/f\n", 2, 4}),
            "warning: \"r/y/f\\n\" has 2 links but was met through 4 paths (a bind mount, a "
            "repeated argument or a change during the scan); it counts once, as a file of 4 "
            "links");
}

TEST(Ignorant, RecordsNothingAndNeverAsksForThePath) {
  RecordingReporter reporter;
  bool asked = false;
  Ignorant{}.record(file(1, 5), Bytes{1}, reporter, [&] {
    asked = true;
    return std::string("x");
  });
  EXPECT_FALSE(asked);
  EXPECT_TRUE(reporter.events.empty());
}

}  // namespace vorn
