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
  const auto path = [](const char* p) { return [p] { return std::string(p); }; };
  aware.record(file(1, 2), Bytes{4096}, reporter, path("a"));
  aware.record(file(1, 2), Bytes{4096}, reporter, path("b"));
  aware.record(file(2, 2), Bytes{4096}, reporter, path("c"));
  auto summary = aware.summarize();
  ASSERT_TRUE(summary);
  EXPECT_EQ(*summary, (Summary<Bytes>{2, 1, 4, 3, 2, Bytes{8192}, Bytes{4096}}));

  // The same path met three times for a file of two links cannot be summarised.
  Aware<Bytes> broken;
  for (int i = 0; i < 3; ++i) broken.record(file(1, 2), Bytes{1}, reporter, path("x"));
  auto impossible = broken.summarize();
  ASSERT_FALSE(impossible);
  EXPECT_EQ(impossible.error().links, 2u);
  EXPECT_EQ(impossible.error().detected, 3u);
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
