/*
 * Runs hand-written records through summarize_hardlinks and checks the totals and the text that
 * summary_display makes of them. A record is exclusive when all its links were detected, and
 * whether all, some or none are exclusive decides the heading and the columns shown. An impossible
 * record yields an error in place of a summary, so the result is tested before it is read.
 */
#include "hardlink/summary_display.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace vorn {

namespace {

// `links` is the inode's link count and `detected` the number of its paths that were found, which
// may not exceed `links`.
struct Record {
  std::uint64_t size;
  std::uint64_t links;
  std::size_t detected;
};

template <Size S>
Expected<Summary<S>, ImpossibleRecord> summarize(const std::vector<Record>& records) {
  // The callback turns a record into the tuple the summary is built from, in the order size,
  // links, detected paths.
  return summarize_hardlinks<S>(records, [](const Record& r) {
    return std::tuple{S{r.size}, r.links, r.detected};
  });
}

}  // namespace

TEST(SummarizeHardlinks, SplitsExclusiveRecordsFromTheRest) {
  const auto summary = summarize<Bytes>({{4096, 2, 2}, {4096, 2, 1}});
  ASSERT_TRUE(summary);
  // In order: 2 inodes, 1 of them exclusive; 4 links, 3 detected, 2 exclusive; then the total and
  // the exclusive size. The second record has a link that was not found, so only the first is
  // exclusive.
  EXPECT_EQ(*summary, (Summary<Bytes>{2, 1, 4, 3, 2, Bytes{8192}, Bytes{4096}}));
  EXPECT_FALSE(summary->empty());

  const auto none = summarize<Bytes>({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(SummarizeHardlinks, FewerLinksThanPathsIsAnError) {
  // The first record is sound; the second, with 3 paths for 2 links, makes the whole call fail and
  // supplies the numbers in the message.
  const auto summary = summarize<Blocks>({{1, 2, 2}, {1, 2, 3}});
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().message(),
            "Impossible! Total of nlink (2) is less than detected paths (3). Something must have "
            "gone wrong!");
}

TEST(SummaryDisplay, TextsOfTheThreeBlocksAndOfNoHardlinks) {
  struct Case {
    std::vector<Record> records;
    BytesFormat format;
    const char* text;
  };
  // In the third case neither record is exclusive, so that column is dropped: 3 + 5 = 8 links, 2 +
  // 1 = 3 detected, 100 + 1 in size.
  const Case cases[] = {
      {{{4096, 2, 2}, {4096, 2, 1}},
       BytesFormat::PlainNumber,
       "Hardlinks detected! Some files have links outside this tree\n"
       "* Number of shared inodes: 2 total, 1 exclusive\n"
       "* Total number of links: 4 total, 3 detected, 2 exclusive\n"
       "* Total shared size: 8192 total, 4096 exclusive\n"},
      {{{4096, 2, 2}},
       BytesFormat::PlainNumber,
       "Hardlinks detected! No files have links outside this tree\n"
       "* Number of shared inodes: 1\n"
       "* Total number of links: 2\n"
       "* Total shared size: 4096\n"},
      {{{100, 3, 2}, {1, 5, 1}},
       BytesFormat::PlainNumber,
       "Hardlinks detected! All hardlinks within this tree have links without\n"
       "* Number of shared inodes: 2\n"
       "* Total number of links: 8 total, 3 detected\n"
       "* Total shared size: 101\n"},
      {{}, BytesFormat::MetricUnits, "There are no hardlinks.\n"},
  };
  for (const Case& c : cases) {
    const auto summary = summarize<Bytes>(c.records);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary_display(*summary, c.format), c.text);
  }
}

TEST(SummaryDisplay, BytesFollowTheFormatBlocksStayPlain) {
  const auto bytes = summarize<Bytes>({{1500000, 2, 2}});
  ASSERT_TRUE(bytes);
  const std::string metric = summary_display(*bytes, BytesFormat::MetricUnits);
  // rfind locates the last bullet, so only the size line is compared.
  EXPECT_EQ(metric.substr(metric.rfind("* ")), "* Total shared size: 1.5M\n");

  const auto blocks = summarize<Blocks>({{1500000, 2, 2}, {7, 4, 1}});
  ASSERT_TRUE(blocks);
  EXPECT_EQ(summary_display(*blocks, PlainFormat{}),
            "Hardlinks detected! Some files have links outside this tree\n"
            "* Number of shared inodes: 2 total, 1 exclusive\n"
            "* Total number of links: 6 total, 3 detected, 2 exclusive\n"
            "* Total shared size: 1500007 total, 1500000 exclusive\n");
}

// Every recorded file is one entry, so the shared amount is a count, written in the format.
TEST(SummaryDisplay, ItemCountsNameTheirLastLineAndFollowTheFormat) {
  // 1500 exclusive records with two links each, then one with a link not found: 3000 + 3 links and
  // 3000 + 1 detected. The 1501 items round to the same 1.5K as the 1500 exclusive ones.
  std::vector<Record> records(1500, Record{1, 2, 2});
  records.push_back({1, 3, 1});
  const auto items = summarize<Items>(records);
  ASSERT_TRUE(items);
  EXPECT_EQ(summary_display(*items, BytesFormat::MetricUnits),
            "Hardlinks detected! Some files have links outside this tree\n"
            "* Number of shared inodes: 1501 total, 1500 exclusive\n"
            "* Total number of links: 3003 total, 3001 detected, 3000 exclusive\n"
            "* Total shared items: 1.5K total, 1.5K exclusive\n");
  const auto one = summarize<Items>({{1, 2, 2}});
  ASSERT_TRUE(one);
  const std::string plain = summary_display(*one, BytesFormat::PlainNumber);
  EXPECT_EQ(plain.substr(plain.rfind("* ")), "* Total shared items: 1\n");
}

}  // namespace vorn
