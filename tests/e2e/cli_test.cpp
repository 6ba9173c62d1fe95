/*
 * Runs the vorn program with given arguments and checks its exit status, standard output and
 * standard error as a user would see them. The Cli tests cover the help texts, the version and the
 * refusal of bad arguments; where the wording matters whole texts are compared, elsewhere only the
 * telling part. The RunVorn test checks the process helper itself with shell commands, since a
 * helper that lost output or misreported a status would make the other results meaningless.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/run_vorn.hpp"

namespace vorn {
namespace {

using test::run_vorn;

// The text from the first line equal to `first` to the end.
std::string tail_from(const std::string& text, const std::string& first) {
  // The newlines on both sides demand a whole line, so the word inside a sentence does not match;
  // `first` must therefore have a line before it. A missing line gives an empty string, which
  // fails the comparison in the caller.
  auto pos = text.find("\n" + first + "\n");
  return pos == std::string::npos ? std::string() : text.substr(pos + 1);
}

TEST(Cli, ShortHelpEndsWithTheCommandsOfTheExamples) {
  const auto r = run_vorn({"-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // rfind with position 0 can match only at the start, so this checks the opening line without
  // searching the rest of the help.
  EXPECT_EQ(
      r.out.rfind("Summarize disk usage of the set of files, recursively for directories.\n", 0),
      0u);
  // The tail runs to the end of the output, so this also proves that nothing is printed after the
  // examples.
  EXPECT_EQ(tail_from(r.out, "Examples:"),
            "Examples:\n"
            "    $ vorn\n"
            "    $ vorn path/to/file/or/directory\n"
            "    $ vorn file.txt dir/\n"
            "    $ vorn --quantity=apparent-size\n"
            "    $ vorn --deduplicate-hardlinks\n"
            "    $ vorn --bytes-format=plain\n"
            "    $ vorn --bytes-format=binary\n"
            "    $ vorn --min-ratio=0\n"
            "    $ vorn --min-ratio=0.05\n"
            "    $ vorn --min-ratio=0 --max-depth=inf --json-output | jq\n"
            "    $ vorn --json-input < disk-usage.json\n");
  EXPECT_NE(r.out.find("[possible values: plain, metric, binary]"), std::string::npos);
  EXPECT_NE(r.out.find("[possible values: apparent-size, block-size, block-count, item-count]"),
            std::string::npos);
  // The short help names the values in brackets on one line; the capitalised heading and the
  // descriptions of single values belong to the long help, so finding either here means the two
  // forms were mixed.
  EXPECT_EQ(r.out.find("Possible values:"), std::string::npos);
  EXPECT_EQ(r.out.find("Measure apparent sizes"), std::string::npos);
}

TEST(Cli, LongHelpListsPossibleValuesAndDescribedExamples) {
  const auto r = run_vorn({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Unlike in the short help, each command has a description above it and a blank line separates
  // the examples.
  EXPECT_EQ(tail_from(r.out, "Examples:"),
            "Examples:\n"
            "    Show disk usage chart of current working directory\n"
            "    $ vorn\n"
            "\n"
            "    Show disk usage chart of a single file or directory\n"
            "    $ vorn path/to/file/or/directory\n"
            "\n"
            "    Compare disk usages of multiple files and/or directories\n"
            "    $ vorn file.txt dir/\n"
            "\n"
            "    Show chart in apparent sizes instead of block sizes\n"
            "    $ vorn --quantity=apparent-size\n"
            "\n"
            "    Detect and subtract the sizes of hardlinks from their parent nodes\n"
            "    $ vorn --deduplicate-hardlinks\n"
            "\n"
            "    Show sizes in plain numbers instead of metric units\n"
            "    $ vorn --bytes-format=plain\n"
            "\n"
            "    Show sizes in base 2\u00b9\u2070 units (binary) instead of base 10\u00b3 units "
            "(metric)\n"
            "    $ vorn --bytes-format=binary\n"
            "\n"
            "    Show disk usage chart of all entries regardless of size\n"
            "    $ vorn --min-ratio=0\n"
            "\n"
            "    Only show disk usage chart of entries whose size is at least 5% of total\n"
            "    $ vorn --min-ratio=0.05\n"
            "\n"
            "    Show disk usage data as JSON instead of chart\n"
            "    $ vorn --min-ratio=0 --max-depth=inf --json-output | jq\n"
            "\n"
            "    Visualize existing JSON representation of disk usage data\n"
            "    $ vorn --json-input < disk-usage.json\n");
  // The leading spaces and the padding after the shorter names are part of the expected text, so a
  // change in the list's alignment fails here too.
  EXPECT_NE(r.out.find("          Possible values:\n"
                       "          - plain:  Display plain number of bytes without units\n"
                       "          - metric: Use metric scale, i.e. 1K = 1000B, 1M = 1000K, and "
                       "so on\n"
                       "          - binary: Use binary scale, i.e. 1K = 1024B, 1M = 1024K, and "
                       "so on\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("          Possible values:\n"
                       "          - apparent-size: Measure apparent sizes\n"
                       "          - block-size:    Measure block sizes (block-count * 512B)\n"
                       "          - block-count:   Count numbers of blocks\n"),
            std::string::npos);
  // Hidden aliases are accepted but never shown.
  for (const char* alias : {"len", "blksize", "blocks", "1024"}) {
    // The dash and colon limit the search to entries of a value list. The bare words do occur in
    // the help: 1024 in "1K = 1024B" and blocks in "Count numbers of blocks".
    EXPECT_EQ(r.out.find(std::string("- ") + alias + ":"), std::string::npos) << alias;
  }
  // Only the presence of each default is checked, not which option it stands beside.
  EXPECT_NE(r.out.find("[default: metric]"), std::string::npos);
  EXPECT_NE(r.out.find("[default: block-size]"), std::string::npos);
  EXPECT_NE(r.out.find("[default: 10]"), std::string::npos);
  EXPECT_NE(r.out.find("[default: 0.01]"), std::string::npos);
  EXPECT_NE(r.out.find("[default: auto]"), std::string::npos);
  EXPECT_NE(r.out.find("Could be either \"auto\", \"max\", or a positive integer"),
            std::string::npos);
}

TEST(Cli, VersionPrintsTheVersion) {
  for (const char* flag : {"-V", "--version"}) {
    const auto r = run_vorn({flag});
    EXPECT_EQ(r.status, 0);
    // An exact comparison, so the expected text has to change together with the program's version.
    EXPECT_EQ(r.out, "vorn 0.23.0\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(Cli, RejectedValueExitsWithStatusTwo) {
  const auto r = run_vorn({"--max-depth=0"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // Zero is a number but not a positive one, so the message has to give both the accepted forms
  // and the reason. Standard output stays empty, which keeps an error out of a pipe.
  EXPECT_NE(r.err.find("Value is neither \"inf\" nor a positive integer: number would be zero "
                       "for non-zero type"),
            std::string::npos);
  EXPECT_NE(r.err.find("Usage: vorn [OPTIONS] [FILES]..."), std::string::npos);

  // Each option is valid alone; it is the pair that is refused, and the message must name the
  // option that clashes.
  const auto conflict = run_vorn({"--json-input", "--quantity=block-count"});
  EXPECT_EQ(conflict.status, 2);
  EXPECT_EQ(conflict.out, "");
  EXPECT_NE(conflict.err.find("--quantity"), std::string::npos);
}

// An option of du, dust, ncdu or gdu that vorn lacks: the parser's message and usage, and one
// line more naming vorn's way.
TEST(Cli, HabitsOfOtherToolsGetAHint) {
  // Each case pairs the arguments with the text expected after "tip: ". -sa shows that a habit is
  // found inside grouped short options, and -t and --threshold show that two spellings can have
  // different hints, as only the first mentions -n N.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--apparent-size"}, "for apparent sizes, use --quantity=apparent-size"},
      {{"--inodes"}, "to count files and directories, use --quantity=item-count"},
      {{"-a", "d"}, "to show every entry, use --min-ratio=0 --max-depth=inf"},
      {{"-sa"}, "to show every entry, use --min-ratio=0 --max-depth=inf"},
      {{"-c"},
       "several paths are totalled under \"(total)\" without asking; for no colour, use "
       "--color=never"},
      {{"-t", "1M"},
       "to hide entries smaller than a size, use --min-size=SIZE; for the N "
       "largest, -n N"},
      {{"--threshold=1M"}, "to hide entries smaller than a size, use --min-size=SIZE"},
      {{"-F"}, "every directory is shown with its files: there is no files-only chart"},
      {{"-L"}, "symbolic links are never followed: each counts as the link itself, as in du"},
      {{"--si"}, "sizes are in metric units (1K = 1000) already; --bytes-format=binary for 1024"},
      {{"--summarize"}, "for the total alone, use --max-depth=1"},
      {{"-k"},
       "sizes are written in units; --bytes-format=plain writes bytes, "
       "--quantity=block-count counts 512-byte blocks"},
      {{"-B1"},
       "for sizes in bytes, use --bytes-format=plain; --bytes-format=binary for 1K = "
       "1024"},
      // The value of an option is no habit; after it, the next option is.
      {{"--exclude", "-a", "-L"},
       "symbolic links are never followed: each counts as the link itself, as in du"},
  };
  for (const auto& [args, hint] : cases) {
    // Adds the arguments to any failure message, since all cases share the same checks.
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto r = run_vorn(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The first line is checked only by its beginning, because it goes on to name the arguments;
    // everything after it must match exactly. If there were no newline, npos + 1 would wrap to 0
    // and the whole text would be compared, which then fails.
    const auto first_end = r.err.find('\n');
    EXPECT_TRUE(r.err.starts_with("error: The following argument")) << r.err;
    EXPECT_EQ(r.err.substr(first_end + 1),
              "  tip: " + hint +
                  "\n\nUsage: vorn [OPTIONS] [FILES]...\n\nFor more information, "
                  "try '--help'.\n");
  }
  // An option vorn lacks that is no habit gets no hint.
  const auto plain = run_vorn({"--frobnicate"});
  // The full text is compared, so a stray tip line would be noticed.
  EXPECT_EQ(plain.err,
            "error: The following argument was not expected: --frobnicate\n\nUsage: vorn "
            "[OPTIONS] [FILES]...\n\nFor more information, try '--help'.\n");
}

TEST(Cli, JsonInputWithAPathIsRefusedBeforeReadingStdin) {
  const auto r = run_vorn({"--json-input", "x"}, "this is not read");
  // Status 4 tells this refusal from the status 2 of the rejected options above. The text on stdin
  // is not JSON, so reading it first would be expected to give a different error.
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "[error] JsonInputArgConflict: Arguments exist alongside --json-input\n");
}

TEST(RunVorn, DrainsLargeOutputOnBothStreamsAndFeedsStdin) {
  // A shell that echoes a large stdin back on both streams: a helper that read the two
  // pipes one after the other would deadlock here.
  const std::string big(1 << 20, 'x');
  // tee copies its input to both streams and ends only when stdin is closed, so the helper has to
  // close it after writing. pwd runs after tee, which puts the directory behind the echoed text in
  // r.err.
  const auto r =
      test::run_process({"/bin/sh", "-c", "tee /dev/stderr; pwd >&2; exit 3"}, big, "/tmp");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, big);
  EXPECT_EQ(r.err, big + "/tmp\n");
  // 127 is the status shells use for a command that cannot be found.
  EXPECT_EQ(test::run_process({"/nonexistent/program"}).status, 127);
  // One variable replaces an existing one and the other is new, so both ways of changing the
  // environment are covered.
  const auto env = test::run_process({"/bin/sh", "-c", "echo \"$HOME|$VORN_TEST_VAR\""}, "", "",
                                     {"HOME=/elsewhere", "VORN_TEST_VAR=1"});
  EXPECT_EQ(env.out, "/elsewhere|1\n");
  // $$ is the shell's own process id, so it dies from signal 9 and never exits normally; as in
  // shells, that is reported as 128 + 9 = 137.
  EXPECT_EQ(test::run_process({"/bin/sh", "-c", "kill -9 $$"}).status, 128 + 9);
}

}  // namespace
}  // namespace vorn
