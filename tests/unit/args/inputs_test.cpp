/*
 * Tests that a parse can be repeated from a record of what it asked of the outside world.
 * RecordingInputs wraps a source and keeps its answers; ReplayedInputs is built from answers() and
 * gives them back without the source. FixedInputs serves as that source, with a standard input
 * that is used up and a clock that counts its reads. The order matters: answers() is taken after
 * the recorded run has asked its questions.
 */
#include "args/inputs.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "args.hpp"

namespace vorn {
namespace {

// A world of fixed answers; standard input gives its text once, as a pipe does.
class FixedInputs final : public Inputs {
 public:
  Expected<std::string, int> read_file(const std::string& path) override {
    // The exchange hands over the text and leaves an empty string, so a second read of "-"
    // succeeds with nothing. A replay must therefore keep both answers and not one per path.
    if (path == "-") return std::exchange(standard_input, "");
    if (path == "patterns") return std::string("*.o\n");
    return unexpected(ENOENT);
  }
  Expected<Timestamp, int> modification_time(const std::string& path) override {
    // A time before the epoch with the largest nanosecond part shows that neither the sign nor the
    // fraction is lost.
    if (path == "old") return Timestamp{.seconds = -86400, .nanoseconds = 999'999'999};
    return unexpected(EACCES);
  }
  std::optional<std::string> environment(const std::string& name) override {
    if (name == "HOME") return std::string("/home/u");
    return std::nullopt;
  }
  Timestamp now() override {
    ++clock_reads;
    return Timestamp{.seconds = 1'800'000'000, .nanoseconds = 5};
  }
  Expected<std::uint32_t, int> user_id(const std::string& name) override {
    // Above 2^31 - 1 = 2147483647, so an id squeezed through a signed 32-bit integer would come
    // out wrong.
    if (name == "big") return std::uint32_t{4'000'000'000u};
    return unexpected(ENOENT);
  }
  Expected<std::uint32_t, int> group_id(const std::string& name) override {
    if (name == "staff") return std::uint32_t{50};
    return unexpected(ENOENT);
  }

  std::string standard_input = "s3\nf1?\n";
  int clock_reads = 0;
};

// Every kind of question, asked in an order the replay must keep per question.
void ask_everything(Inputs& in, std::vector<std::string>& seen) {
  auto text = [](const Expected<std::string, int>& t) {
    return t ? *t : "error " + std::to_string(t.error());
  };
  seen.push_back(text(in.read_file("-")));
  seen.push_back(text(in.read_file("patterns")));
  seen.push_back(text(in.read_file("-")));
  seen.push_back(text(in.read_file("missing")));
  const auto old = in.modification_time("old");
  seen.push_back(std::to_string(old->seconds) + "." + std::to_string(old->nanoseconds));
  seen.push_back(std::to_string(in.modification_time("locked").error()));
  seen.push_back(in.environment("HOME").value_or("unset"));
  seen.push_back(in.environment("NO_COLOR").value_or("unset"));
  seen.push_back(std::to_string(in.now().seconds));
  seen.push_back(std::to_string(in.now().nanoseconds));
  seen.push_back(std::to_string(*in.user_id("big")));
  seen.push_back(std::to_string(in.user_id("nobody-here").error()));
  seen.push_back(std::to_string(*in.group_id("staff")));
}

TEST(Inputs, AReplayGivesWhatTheRecordedRunSawInTheSameOrder) {
  FixedInputs world;
  RecordingInputs recording(world);
  std::vector<std::string> first;
  ask_everything(recording, first);
  EXPECT_EQ(first[0], "s3\nf1?\n");
  EXPECT_EQ(first[2], "");  // standard input was read to its end
  EXPECT_EQ(first[4], "-86400.999999999");

  ReplayedInputs replayed(recording.answers());
  std::vector<std::string> again;
  ask_everything(replayed, again);
  EXPECT_EQ(again, first);
  // The replay asks nothing of the world, and its clock stays the recorded one.
  EXPECT_EQ(world.clock_reads, 2);
  // The recorded run asked the time twice and this is the replay's third question, so the clock
  // must not run out of answers.
  EXPECT_EQ(replayed.now().seconds, 1'800'000'000);
}

TEST(Inputs, AQuestionTheRecordDoesNotHoldFails) {
  ReplayedInputs replayed({});
  EXPECT_EQ(replayed.read_file("-").error(), ENODATA);
  EXPECT_EQ(replayed.user_id("root").error(), ENODATA);
  // environment has no error to return, so a variable that was not recorded looks the same as one
  // that is not set.
  EXPECT_FALSE(replayed.environment("HOME"));
}

TEST(Inputs, ParsingFromAReplayReadsNoFile) {
  FixedInputs world;
  RecordingInputs recording(world);
  const char* argv[] = {"vorn", "-X", "-", "--exclude-from=patterns", "-X", "-"};
  auto parsed = parse_args(6, argv, recording);
  ASSERT_TRUE(std::holds_alternative<Args>(parsed));
  // The first "-" gives s3 and f1?, the file gives *.o, and the second "-" is already empty and
  // adds nothing. The patterns keep the order of the command line.
  const std::vector<std::string> patterns{"s3", "f1?", "*.o"};
  EXPECT_EQ(std::get<Args>(parsed).exclude_from, patterns);

  ReplayedInputs replayed(recording.answers());
  auto again = parse_args(6, argv, replayed);
  ASSERT_TRUE(std::holds_alternative<Args>(again));
  EXPECT_EQ(std::get<Args>(again).exclude_from, patterns);

  // A file the recorded run could not read is refused on every rank the same way.
  const char* missing[] = {"vorn", "-X", "missing"};
  RecordingInputs failing(world);
  // This parse has to run before answers() is taken, or its failed read would not be in the
  // record.
  auto refused = parse_args(3, missing, failing);
  ReplayedInputs failing_replay(failing.answers());
  auto refused_again = parse_args(3, missing, failing_replay);
  ASSERT_TRUE(std::holds_alternative<ParseExit>(refused_again));
  EXPECT_EQ(std::get<ParseExit>(refused_again).err, std::get<ParseExit>(refused).err);
  EXPECT_NE(std::get<ParseExit>(refused).err.find("cannot read 'missing'"), std::string::npos);
}

// The page's date is the run's start, asked while parsing and only for a page.
TEST(Inputs, OnlyAPageAsksTheTime) {
  FixedInputs world;
  const char* page[] = {"vorn", "--html-output"};
  auto parsed = parse_args(2, page, world);
  ASSERT_TRUE(std::holds_alternative<Args>(parsed));
  EXPECT_EQ(std::get<Args>(parsed).page_date,
            (Timestamp{.seconds = 1'800'000'000, .nanoseconds = 5}));
  const char* chart[] = {"vorn", "--json-output"};
  ASSERT_TRUE(std::holds_alternative<Args>(parse_args(2, chart, world)));
  // One read after both parses: the page took it and the chart added none.
  EXPECT_EQ(world.clock_reads, 1);
}

}  // namespace
}  // namespace vorn
