/*
 * Tests parse_args from the command line to its two outcomes: an Args holding the options, or a
 * ParseExit with a status and the text for output or error. parse builds an argv from a list of
 * words and makes the call; parsed_ok and rejected each unwrap one outcome and record a test
 * failure on the other. The larger tests are tables of words with an expected value, predicate or
 * message, run through these helpers in a loop, so a new option can often be covered by a new row.
 */
#include "args.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/bare_inputs.hpp"

namespace vorn {
namespace {

// Takes the words by value, since the program name is put in front of them. The tests leave that
// name out, and it must fill argv[0].
std::variant<Args, ParseExit> parse(std::vector<std::string> words) {
  words.insert(words.begin(), "vorn");
  std::vector<const char*> argv;
  // The pointers lead into the strings of words, so this comes after the insert: changing the
  // vector later could leave them dangling.
  for (const auto& w : words) argv.push_back(w.c_str());
  // argv ends with a null pointer as main's does, but the count passed below is that of words and
  // leaves it out. For {"-x"} the count is 2 and argv holds 3 entries.
  argv.push_back(nullptr);
  test::BareInputs inputs;
  return parse_args(static_cast<int>(words.size()), argv.data(), inputs);
}

Args parsed_ok(const std::vector<std::string>& words) {
  auto result = parse(words);
  if (auto* exit = std::get_if<ParseExit>(&result)) {
    // ADD_FAILURE marks the test as failed and goes on, which a function with a return value
    // needs: the fatal ASSERT macros return without one. The defaults returned below let the
    // caller finish.
    ADD_FAILURE() << "rejected: " << exit->err;
    return Args{};
  }
  return std::get<Args>(std::move(result));
}

ParseExit rejected(const std::vector<std::string>& words) {
  auto result = parse(words);
  if (auto* exit = std::get_if<ParseExit>(&result)) return *exit;
  ADD_FAILURE() << "accepted";
  // Status -1 is neither 0 nor 2, the statuses the tests expect, so a wrongly accepted line also
  // fails the caller's own status check.
  return ParseExit{-1, "", ""};
}

TEST(ParseArgs, NoArgumentsGiveTheDefaults) {
  const Args args = parsed_ok({});
  EXPECT_TRUE(args.files.empty());
  EXPECT_EQ(args.bytes_format, BytesFormat::MetricUnits);
  EXPECT_EQ(args.quantity, Quantity::BlockSize);
  EXPECT_EQ(args.max_depth, Depth::finite(10));
  EXPECT_EQ(args.min_ratio.value(), 0.01f);
  EXPECT_EQ(args.threads, (Threads{Threads::Auto, 0}));
  EXPECT_FALSE(args.total_width);
  EXPECT_FALSE(args.column_width);
  EXPECT_EQ(args.color, ColorWhen::Auto);
  EXPECT_FALSE(args.max_rows);
  EXPECT_EQ(args.min_size, 0u);
  // The two given flags tell a default from the same value typed by the user. With --html-output
  // these cases must differ: no option gives an infinite depth, while --depth=10 gives 10.
  EXPECT_FALSE(args.max_depth_given || args.min_ratio_given || args.no_color_env || args.mpi_stats);
  EXPECT_FALSE(args.config_file);
  for (bool flag :
       {args.json_input, args.json_output, args.ncdu_input, args.ncdu_output,
        args.deduplicate_hardlinks, args.one_file_system, args.top_down, args.align_right,
        args.no_sort, args.silent_errors, args.progress, args.omit_json_shared_details,
        args.omit_json_shared_summary, args.html_output}) {
    EXPECT_FALSE(flag);
  }
}

// The page's limits are its own unless given; the chart's stay as they were.
TEST(ParseArgs, HtmlOutputHasLimitsOfItsOwn) {
  struct Case {
    std::vector<std::string> words;
    Depth max_depth;
    float min_ratio;
  };
  // The fourth row types the chart's own defaults, 10 and 0.01, together with --html-output: typed
  // values win even when they equal a default. The second and third rows give one limit each, and
  // the other limit keeps the page's value.
  const Case cases[] = {
      {{"--html-output"}, Depth::infinite(), 0.0001f},
      {{"--html-output", "--max-depth=3"}, Depth::finite(3), 0.0001f},
      {{"--html-output", "-m", "0.05"}, Depth::infinite(), 0.05f},
      {{"--html-output", "--depth=10", "--min-ratio=0.01"}, Depth::finite(10), 0.01f},
      {{"--max-depth=3"}, Depth::finite(3), 0.01f},
  };
  for (const auto& c : cases) {
    const Args args = parsed_ok(c.words);
    EXPECT_EQ(args.max_depth, c.max_depth) << testing::PrintToString(c.words);
    EXPECT_EQ(args.min_ratio.value(), c.min_ratio) << testing::PrintToString(c.words);
  }
}

TEST(ParseArgs, NamesAliasesAndValueForms) {
  struct Case {
    std::vector<std::string> words;
    // A predicate in place of a whole expected Args lets a row name just the fields its words
    // should change.
    std::function<bool(const Args&)> holds;
  };
  // Several rows show more than a name. "-Hxs" is three short flags in one word, and "-d3" joins a
  // value to its option. " inf " is trimmed before it is read. "--min-size=1.5K" comes before "-b
  // binary" and still gives 1.5 * 1024 = 1536, so the unit must not be settled until the format is
  // known. Repeating --top-down is accepted, while repeating --max-depth is refused further down.
  const Case cases[] = {
      {{"--json-input"}, [](const Args& a) { return a.json_input; }},
      {{"--json-output"}, [](const Args& a) { return a.json_output; }},
      {{"-H"}, [](const Args& a) { return a.deduplicate_hardlinks; }},
      {{"--deduplicate-hardlinks"}, [](const Args& a) { return a.deduplicate_hardlinks; }},
      {{"--detect-links"}, [](const Args& a) { return a.deduplicate_hardlinks; }},
      {{"--dedupe-links"}, [](const Args& a) { return a.deduplicate_hardlinks; }},
      {{"-x"}, [](const Args& a) { return a.one_file_system; }},
      {{"--one-file-system"}, [](const Args& a) { return a.one_file_system; }},
      {{"--top-down"}, [](const Args& a) { return a.top_down; }},
      {{"--align-right"}, [](const Args& a) { return a.align_right; }},
      {{"--no-sort"}, [](const Args& a) { return a.no_sort; }},
      {{"-s"}, [](const Args& a) { return a.silent_errors; }},
      {{"--no-errors"}, [](const Args& a) { return a.silent_errors; }},
      {{"-p"}, [](const Args& a) { return a.progress; }},
      {{"-Hxs"},
       [](const Args& a) {
         return a.deduplicate_hardlinks && a.one_file_system && a.silent_errors;
       }},
      {{"--top-down", "--top-down"}, [](const Args& a) { return a.top_down; }},
      {{"--json-output", "-H", "--omit-json-shared-details", "--omit-json-shared-summary"},
       [](const Args& a) { return a.omit_json_shared_details && a.omit_json_shared_summary; }},
      {{"--depth=inf"}, [](const Args& a) { return a.max_depth == Depth::infinite(); }},
      {{"-d", "3"}, [](const Args& a) { return a.max_depth == Depth::finite(3); }},
      {{"-d3"}, [](const Args& a) { return a.max_depth == Depth::finite(3); }},
      {{"--max-depth", " inf "}, [](const Args& a) { return a.max_depth.is_infinite(); }},
      {{"--width=80"}, [](const Args& a) { return a.total_width == 80u; }},
      {{"-w", "80"}, [](const Args& a) { return a.total_width == 80u; }},
      {{"--total-width=0"}, [](const Args& a) { return a.total_width == 0u; }},
      {{"--bytes-format=1024"},
       [](const Args& a) { return a.bytes_format == BytesFormat::BinaryUnits; }},
      {{"-b", "plain"}, [](const Args& a) { return a.bytes_format == BytesFormat::PlainNumber; }},
      {{"--bytes-format=1"},
       [](const Args& a) { return a.bytes_format == BytesFormat::PlainNumber; }},
      {{"--bytes-format=1000"},
       [](const Args& a) { return a.bytes_format == BytesFormat::MetricUnits; }},
      {{"--quantity=len"}, [](const Args& a) { return a.quantity == Quantity::ApparentSize; }},
      {{"--quantity=blocks"}, [](const Args& a) { return a.quantity == Quantity::BlockCount; }},
      {{"-q", "blksize"}, [](const Args& a) { return a.quantity == Quantity::BlockSize; }},
      {{"--quantity", "block-count"},
       [](const Args& a) { return a.quantity == Quantity::BlockCount; }},
      {{"--quantity=item-count"}, [](const Args& a) { return a.quantity == Quantity::ItemCount; }},
      {{"-q", "inodes"}, [](const Args& a) { return a.quantity == Quantity::ItemCount; }},
      {{"--color=always"}, [](const Args& a) { return a.color == ColorWhen::Always; }},
      {{"--color", "no"}, [](const Args& a) { return a.color == ColorWhen::Never; }},
      {{"-n", "5"}, [](const Args& a) { return a.max_rows == 5u; }},
      {{"--max-rows=1"}, [](const Args& a) { return a.max_rows == 1u; }},
      {{"--min-size=1.5K", "-b", "binary"}, [](const Args& a) { return a.min_size == 1536u; }},
      {{"-d", "10", "-m", "0.01"},
       [](const Args& a) { return a.max_depth_given && a.min_ratio_given; }},
      {{"--min-ratio=0"}, [](const Args& a) { return a.min_ratio.value() == 0.0f; }},
      {{"-m", "-0"}, [](const Args& a) { return a.min_ratio.value() == 0.0f; }},
      {{"--threads=max"}, [](const Args& a) { return a.threads.kind == Threads::Max; }},
      {{"--threads", "3"},
       [](const Args& a) {
         return a.threads == Threads{Threads::Fixed, 3};
       }},
      {{"--json-input", "--json-output"},
       [](const Args& a) { return a.json_input && a.json_output; }},
      // An export is written with both sizes and read by deduplicating readers: the
      // quantity and -H change nothing, and are accepted.
      {{"--ncdu-output", "-q", "block-count", "-H", "-x", "--exclude=a", "--top-down"},
       [](const Args& a) {
         return a.ncdu_output && a.quantity == Quantity::BlockCount && a.deduplicate_hardlinks;
       }},
      // An export is read in the chosen quantity, with or without deduplication.
      {{"--ncdu-input", "-q", "len", "-H", "--max-depth=2", "--no-sort", "-m", "0"},
       [](const Args& a) {
         return a.ncdu_input && a.quantity == Quantity::ApparentSize && a.deduplicate_hardlinks &&
                a.max_depth == Depth::finite(2) && a.no_sort;
       }},
      // A path with --json-input is the driver's concern, not the parser's.
      {{"--json-input", "some/path"}, [](const Args& a) { return a.files.size() == 1; }},
  };
  // A rejected row does not stop the loop: parsed_ok reports it and the predicate then sees
  // default values, so one bad row may fail twice.
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& w : c.words) joined += w + " ";
    EXPECT_TRUE(c.holds(parsed_ok(c.words))) << joined;
  }
}

TEST(ParseArgs, PositionalsKeepTheirOrderAndMayFollowDoubleDash) {
  EXPECT_EQ(parsed_ok({"a", "--top-down", "b"}).files, (std::vector<std::string>{"a", "b"}));
  // After "--" the words are files, even "--help", which would otherwise end the parse with a
  // ParseExit. The "--" itself is not kept.
  EXPECT_EQ(parsed_ok({"a", "--", "-x", "--help", "-"}).files,
            (std::vector<std::string>{"a", "-x", "--help", "-"}));
  EXPECT_FALSE(parsed_ok({"--", "-x"}).one_file_system);
}

TEST(ParseArgs, ExclusionsAreRepeatedAndTakeOneValueEach) {
  // "d1" follows a value that --exclude has already taken, so it is a file and not a second
  // pattern; "d2" follows a flag that takes no value. /dev/null is an empty pattern file: -X takes
  // it as its value, and exclude_from stays empty.
  const Args args = parsed_ok({"--exclude", "a", "d1", "--exclude=*.o", "--exclude-caches", "d2",
                               "-X", "/dev/null", "--exclude-hidden"});
  EXPECT_EQ(args.exclude, (std::vector<std::string>{"a", "*.o"}));
  EXPECT_EQ(args.files, (std::vector<std::string>{"d1", "d2"}));
  EXPECT_TRUE(args.exclude_from.empty());
  EXPECT_TRUE(args.exclude_caches);
  EXPECT_TRUE(args.exclude_hidden);
  const Args none = parsed_ok({});
  EXPECT_TRUE(none.exclude.empty());
  EXPECT_FALSE(none.exclude_caches || none.exclude_hidden);
}

TEST(ParseArgs, ColumnWidthTakesExactlyTwoValues) {
  const Args args = parsed_ok({"--column-width", "20", "40", "dir"});
  EXPECT_EQ(args.column_width, (std::vector<std::size_t>{20, 40}));
  EXPECT_EQ(args.files, std::vector<std::string>{"dir"});

  EXPECT_NE(rejected({"--column-width", "20"}).err.find("--column-width"), std::string::npos);
  // "--top-down" is an option and is not taken as the second value.
  EXPECT_NE(rejected({"--column-width", "20", "--top-down"}).err.find("--column-width"),
            std::string::npos);
  // A second use is refused even though the first was complete; the pairs are not joined and the
  // later one does not win.
  EXPECT_NE(
      rejected({"--column-width", "1", "2", "--column-width", "3", "4"}).err.find("--column-width"),
      std::string::npos);
  // The count is right here, so the message comes from reading "x" as a number.
  EXPECT_NE(rejected({"--column-width", "20", "x"}).err.find("invalid digit found in string"),
            std::string::npos);
}

// The rows with --omit-json-shared-details and --omit-json-shared-summary show that each needs
// both --json-output and -H: with one given, the message names the other.
TEST(ParseArgs, RejectionsExitWithStatusTwoAndTheUsage) {
  // The second member is a part of the error text, found by search, so a row quotes just the words
  // that matter. Some pairs that exclude each other stand in both orders, such as --json-input and
  // --quantity, because the order of the words must not matter. Messages use an option's main
  // name: "--dedupe-links" is reported as "--deduplicate-hardlinks" and "--depth=inf" as
  // "--max-depth". The number 18446744073709551616 is 2^64, one above the largest 64-bit value. "
  // 0.1" is refused because --min-ratio does not trim, unlike --max-depth.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--max-depth=0"},
       "Value is neither \"inf\" nor a positive integer: number would be zero for non-zero type"},
      {{"--max-depth=Inf"},
       "Value is neither \"inf\" nor a positive integer: invalid digit found in string"},
      {{"--threads=0"},
       "Value is neither \"auto\", \"max\", nor a number: number would be zero for non-zero type"},
      {{"--threads=-1"}, "Value is neither \"auto\", \"max\", nor a number: invalid digit found"},
      {{"--min-ratio=1"}, "greater than or equal to 1"},
      {{"--min-ratio=-0.5"}, "less than 0"},
      {{"--min-ratio= 0.1"}, "invalid float literal"},
      {{"--min-ratio="}, "cannot parse float from empty string"},
      // An explicitly empty value never takes the next word.
      {{"--max-depth=", "7"}, "cannot parse integer from empty string"},
      {{"--width=-1"}, "invalid digit found in string"},
      {{"--width=18446744073709551616"}, "number too large to fit in target type"},
      {{"--quantity=Block-Size"}, "apparent-size, block-size, block-count, item-count"},
      {{"--bytes-format=Binary"}, "plain, metric, binary"},
      {{"--bytes-format=2"}, "plain, metric, binary"},
      {{"--json-input", "--quantity=block-count"}, "--quantity"},
      {{"--quantity=len", "--json-input"}, "--quantity"},
      {{"--json-input", "-H"}, "--deduplicate-hardlinks"},
      {{"--dedupe-links", "--json-input"}, "--deduplicate-hardlinks"},
      {{"--json-input", "--one-file-system"}, "--one-file-system"},
      {{"--json-input", "--exclude=x"}, "--json-input excludes --exclude"},
      {{"-X", "/dev/null", "--json-input"}, "--exclude-from"},
      {{"--json-input", "--exclude-caches"}, "--json-input excludes --exclude-caches"},
      {{"--exclude-hidden", "--json-input"}, "--exclude-hidden"},
      {{"--ncdu-input", "--json-input"}, "--json-input excludes --ncdu-input"},
      {{"--one-file-system", "--ncdu-input"}, "--one-file-system"},
      {{"--ncdu-input", "--exclude=x"}, "--ncdu-input excludes --exclude"},
      {{"--ncdu-input", "-X", "/dev/null"}, "--exclude-from"},
      {{"--ncdu-input", "--exclude-caches"}, "--exclude-caches"},
      {{"--ncdu-input", "--exclude-hidden"}, "--exclude-hidden"},
      {{"--ncdu-output", "--max-depth=3"}, "--ncdu-output excludes --max-depth"},
      {{"--depth=inf", "--ncdu-output"}, "--max-depth"},
      {{"--ncdu-output", "-m", "0"}, "--ncdu-output excludes --min-ratio"},
      {{"--ncdu-output", "--no-sort"}, "--ncdu-output excludes --no-sort"},
      {{"--json-output", "--ncdu-output"}, "--json-output"},
      {{"--ncdu-output", "--json-input"}, "--json-input"},
      {{"--ncdu-input", "--ncdu-output"}, "--ncdu-input"},
      {{"-X", "/nonexistent/patterns"},
       "--exclude-from: cannot read '/nonexistent/patterns': No such file or directory"},
      {{"--exclude"}, "--exclude"},
      {{"--exclude-hidden=yes"}, "exclude-hidden"},
      {{"--total-width", "80", "--column-width", "20", "40"}, "--column-width"},
      {{"--column-width", "20", "40", "-w", "80"}, "--column-width"},
      {{"--omit-json-shared-summary", "--json-output"}, "--deduplicate-hardlinks"},
      {{"--omit-json-shared-summary", "-H"}, "--json-output"},
      {{"--omit-json-shared-details", "--json-output"}, "--deduplicate-hardlinks"},
      {{"--omit-json-shared-details", "-H"}, "--json-output"},
      {{"--max-depth=3", "--depth=4"}, "--max-depth"},
      {{"-m", "0.1", "-m", "0.2"}, "--min-ratio"},
      {{"--threads"}, "--threads"},
      {{"--no-such-option"}, "--no-such-option"},
      {{"-z"}, "-z"},
      {{"--json-input=true"}, "json-input"},
      {{"--top-down=false"}, "top-down"},
      {{"--json-output="}, "--json-output"},
      {{"--no-errors=", "x"}, "--no-errors"},
      {{""}, "invalid value ''"},
      {{"a", "", "b"}, "invalid value ''"},
      {{"--", ""}, "invalid value ''"},
      {{"--json-input=set"}, "json-input"},
  };
  for (const auto& [words, expected] : cases) {
    std::string joined;
    // Words are quoted, since some rows hold empty words or words with blanks that a plain join
    // would hide.
    for (const auto& w : words) joined += "'" + w + "' ";
    const ParseExit exit = rejected(words);
    EXPECT_EQ(exit.status, 2) << joined;
    // The message belongs in err alone; out stays empty on a refusal.
    EXPECT_EQ(exit.out, "") << joined;
    EXPECT_NE(exit.err.find(expected), std::string::npos) << joined << "\n" << exit.err;
    EXPECT_NE(exit.err.find("Usage: vorn [OPTIONS] [FILES]..."), std::string::npos) << joined;
  }
}

TEST(ParseArgs, HelpAndVersionExitWithStatusZero) {
  // Help and version also come back as a ParseExit, so rejected fits them although nothing went
  // wrong; the status and the use of out tell them apart.
  const ParseExit short_help = rejected({"-h"});
  const ParseExit long_help = rejected({"--help"});
  const ParseExit version = rejected({"-V"});
  for (const auto* exit : {&short_help, &long_help, &version}) {
    EXPECT_EQ(exit->status, 0);
    EXPECT_EQ(exit->err, "");
  }
  EXPECT_NE(short_help.out, long_help.out);
  // rfind with position 0 can match at the start of the text alone, so this tests for a prefix.
  EXPECT_EQ(short_help.out.rfind("Summarize disk usage", 0), 0u);
  // The whole text is compared, so a change of version number has to be made here as well.
  EXPECT_EQ(version.out, "vorn 0.23.0\n");
  EXPECT_EQ(rejected({"--version"}).out, version.out);
}

}  // namespace
}  // namespace vorn
