// End-to-end checks on hostile input: a chain deeper than any path, a descriptor limit
// far below the tree's width, a tree that changes during the scan, names that would drive
// a terminal, and documents built to break the reader. The large versions of these cases
// (HostileHeavy, at the end) run only from tests/hostile/run.sh.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/run_vorn.hpp"
#include "hostile/churn.hpp"
#include "hostile/fixtures.hpp"
#include "support/temp_tree.hpp"

namespace vorn {
namespace {

using test::run_vorn;

// Standard error without the carriage returns that erase the (empty) status line.
std::string without_status_erasing(std::string err) {
  std::erase(err, '\r');
  return err;
}

// The one line a chart too narrow for every level of a chain writes, or nothing when it shows
// them all.
std::string levels_warning(const std::string& err) {
  // Any other text is returned as it is, so a failed comparison shows what vorn wrote. The
  // starts_with test must come first: in an empty text find() gives npos, which equals size() - 1,
  // and the newline test alone would hold. For other texts that test means that the first newline
  // is also the last character.
  const auto text = without_status_erasing(err);
  const bool one_line = text.starts_with("warning: ") && text.find('\n') == text.size() - 1 &&
                        text.find("levels, the deeper ones left out") != std::string::npos;
  return one_line ? "one levels warning" : text;
}

// 5000 directories named chain make a path of about 5000 * 6 = 30000 bytes, far past Linux's
// PATH_MAX of 4096. du's block count is the reference for the chart in each mode, for the JSON
// document and for the page.
TEST(HostileDepth, ChainDeeperThanAnyPathIsMeasuredExactlyInEveryMode) {
  test::TempTree t;
  ::close(t.chain("", {.levels = 5000, .name = "chain"}));
  const auto expected = test::du_blocks(t.path("chain"));
  // Without this check, a du that gave no figure would compare equal to a chart in which no total
  // was found.
  ASSERT_TRUE(expected);

  const std::vector<std::string> everything{"--max-depth=inf", "--min-ratio=0"};
  const std::vector<std::vector<std::string>> modes = {{}, everything, {"--deduplicate-hardlinks"}};
  std::string full_chart;
  for (const auto& mode : modes) {
    auto args = mode;
    args.insert(args.end(), {"--quantity=block-count", "--total-width=100", t.path("chain")});
    const auto r = run_vorn(args);
    SCOPED_TRACE(::testing::PrintToString(mode));
    EXPECT_EQ(r.status, 0);
    // Every level of the chain takes more than the width: the chart says so.
    EXPECT_EQ(levels_warning(r.err), mode == everything ? "one levels warning" : "");
    EXPECT_EQ(test::chart_total(r.out), expected);
    // Kept for the document read back below, which is drawn at the same width of 100 so that the
    // two charts can match byte for byte.
    if (mode == everything) full_chart = r.out;
  }

  const auto json = run_vorn({"--json-output", "--quantity=block-count", "--max-depth=inf",
                              "--min-ratio=0", t.path("chain")});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(without_status_erasing(json.err), "");
  EXPECT_EQ(test::json_total(json.out), expected);
  // Read back, the document draws the chart of the whole tree.
  const auto back = run_vorn({"--json-input", "--total-width=100"}, json.out);
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(levels_warning(back.err), "one levels warning");
  // The reading run gets no depth or ratio option, so the chart can be complete only if the
  // document's whole tree is drawn by default.
  EXPECT_EQ(back.out, full_chart);

  // The page holds the whole chain by default, its root's size the total.
  const auto page = run_vorn({"--html-output", "--quantity=block-count", t.path("chain")});
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(without_status_erasing(page.err), "");
  ASSERT_TRUE(expected);
  // Every level has the same name, so the root's path and size followed by the node chain show
  // that the list opens with the root and goes on to a level below it.
  EXPECT_NE(page.out.find("\"nodes\":[\"" + t.path("chain") + "\"," + std::to_string(*expected) +
                          ",1,\"chain\","),
            std::string::npos);
}

// One level adds 23 bytes, a slash and 22 characters, so 400 levels make about 9200 bytes, more
// than twice PATH_MAX. Two links of one file lie at the bottom, and the document has to spell out
// both paths.
TEST(HostileDepth, HardlinkPathsPastPathMaxAreWrittenWhole) {
  test::TempTree t;
  // The links are made from a descriptor: the path is too long for the system calls.
  const int fd = t.chain("", {.levels = 400, .name = "level-with-a-long-name"});
  std::string bottom = t.path("level-with-a-long-name");
  // Starts at 1 because t.path() already holds the first of the 400 levels.
  for (int i = 1; i < 400; ++i) bottom += "/level-with-a-long-name";
  ASSERT_GT(bottom.size(), 8192u);
  const int file = ::openat(fd, "a", O_WRONLY | O_CREAT, 0644);
  // This also catches a failed openat: writing to descriptor -1 returns -1, not 4.
  ASSERT_EQ(::write(file, "data", 4), 4);
  ::close(file);
  ASSERT_EQ(::linkat(fd, "a", fd, "b", 0), 0);
  ::close(fd);

  const auto r =
      run_vorn({"--json-output", "--deduplicate-hardlinks", t.path("level-with-a-long-name")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = boost::json::parse(r.out);
  const auto& paths = doc.at("shared").at("details").at(0).at("paths").as_array();
  // Fatal, since the lines below index the array. They also fix the order of the two paths, a
  // before b.
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].as_string(), bottom + "/a");
  EXPECT_EQ(paths[1].as_string(), bottom + "/b");
}

TEST(HostileDepth, ErrorLinesPastPathMaxCarryTheWholePath) {
  test::TempTree t;
  const int fd = t.chain("", {.levels = 400, .name = "level-with-a-long-name"});
  std::string bottom = t.path("level-with-a-long-name");
  for (int i = 1; i < 400; ++i) bottom += "/level-with-a-long-name";
  // Mode 0 lets no ordinary user list the directory, not even its owner.
  ASSERT_EQ(::mkdirat(fd, "locked", 0), 0);
  ::close(fd);
  // Root reads any directory; the scan then runs as nobody, who may enter the tree but not
  // list "locked".
  std::vector<std::string> argv{VORN_BINARY, "--min-ratio=0", t.path("level-with-a-long-name")};
  if (::geteuid() == 0) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv to drop root";
    // Gives the unprivileged user the right to enter the tree's root; without it the scan could
    // not get down to "locked".
    ASSERT_EQ(::chmod(t.root().c_str(), 0755), 0);
    // setpriv changes the user and then runs the words after its options, so it goes in front of
    // vorn's command line. The test therefore passes a whole command to run_process and does not
    // call run_vorn.
    argv.insert(argv.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  const auto r = test::run_process(argv);
  // A directory that cannot be read costs an error line, not the exit status.
  EXPECT_EQ(r.status, 0);
  // An exact comparison: a shortened path, a second error line or a warning would fail it.
  EXPECT_EQ(without_status_erasing(r.err),
            "[error] read_dir \"" + bottom + "/locked\": Permission denied (os error 13)\n");
}

// A limit of 32 leaves about two open files for each of the 15 threads, yet the total must match
// du's and no error may appear. --max-depth=1 cuts the chart down to the root, whose size still
// covers the whole forest.
TEST(HostileDescriptors, FewOpenFilesOnManyThreadsStillMeasureExactly) {
  test::TempTree t;
  test::make_forest(t, 24, 60);
  const auto expected = test::du_blocks(t.root());
  ASSERT_TRUE(expected);
  const auto r = run_vorn({"--threads=15", "--quantity=block-count", "--max-depth=1", t.root()}, "",
                          "", {}, 32);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(without_status_erasing(r.err), "");
  EXPECT_EQ(test::chart_total(r.out), expected);
}

TEST(HostileDescriptors, BelowAnyUsefulLimitEveryLossIsReported) {
  test::TempTree t;
  test::make_forest(t, 16, 20);
  const auto expected = test::du_blocks(t.root());
  ASSERT_TRUE(expected);
  for (const unsigned long limit : {8ul, 12ul, 16ul}) {
    SCOPED_TRACE(limit);
    const auto r = run_vorn({"--threads=15", "--quantity=block-count", "--max-depth=1", t.root()},
                            "", "", {}, limit);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto total = test::chart_total(r.out);
    ASSERT_TRUE(total);
    // Which directories run out of descriptors depends on how the threads interleave, so two
    // outcomes are allowed: the exact total with no message, or a smaller total with messages.
    if (*total == *expected) {
      EXPECT_EQ(without_status_erasing(r.err), "");
    } else {
      // Short only by what it says it could not read, and never over.
      EXPECT_LT(*total, *expected);
      // Needed before the loop, which would check nothing if there were no lines.
      ASSERT_NE(without_status_erasing(r.err), "");
      for (const auto& line : test::lines_of(without_status_erasing(r.err))) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        EXPECT_EQ(line.rfind("[error] ", 0), 0u) << line;
        EXPECT_NE(line.find("Too many open files (os error 24)"), std::string::npos) << line;
      }
    }
  }
}

// Checks a document written during churn: names are unique among siblings (nothing was
// counted twice) and each directory is at least as large as its children together.
void expect_consistent(const boost::json::object& node) {
  // The function calls itself for each child and so covers the whole document. A node without
  // children has a sum of 0 and passes with any size.
  const auto& children = node.at("children").as_array();
  std::set<std::string> names;
  std::uint64_t sum = 0;
  for (const auto& child : children) {
    const auto& object = child.as_object();
    // insert() gives false in second when the name is already in the set, that is, when two
    // siblings share it.
    EXPECT_TRUE(names.insert(std::string(object.at("name").as_string())).second)
        << "twice: " << object.at("name");
    sum += object.at("size").to_number<std::uint64_t>();
    expect_consistent(object);
  }
  // At least, not equal: a directory's own size can come on top of its children's.
  EXPECT_GE(node.at("size").to_number<std::uint64_t>(), sum);
}

// One run over a changing tree: a clean end, only error lines on standard error, and a
// document that is consistent and reads back. Adds its error lines to `error_lines`.
void check_one_churn_run(const std::string& root, const std::vector<std::string>& mode,
                         std::size_t& error_lines) {
  auto args = mode;
  args.insert(args.end(), {"--json-output", "--max-depth=inf", "--min-ratio=0", root});
  const auto r = run_vorn(args);
  // A fatal failure leaves only this function. The caller goes on with its next run unless it asks
  // HasFatalFailure(), as the hundred-scan test does.
  ASSERT_EQ(r.status, 0) << r.err;
  for (const auto& line : test::lines_of(without_status_erasing(r.err))) {
    // An entry can vanish between the listing of its directory and its own measurement, so error
    // lines are accepted here and only counted.
    EXPECT_EQ(line.rfind("[error] ", 0), 0u) << line;
    ++error_lines;
  }
  // parse throws on a malformed document, which GoogleTest reports as a failure of the test.
  const auto doc = boost::json::parse(r.out);
  expect_consistent(doc.at("tree").as_object());
  const auto back = run_vorn({"--json-input"}, r.out);
  EXPECT_EQ(back.status, 0) << back.err;
}

TEST(HostileChurn, ScanOfAChangingTreeEndsCleanAndCountsNothingTwice) {
  test::TempTree t;
  // Declared after the tree, so it is destroyed first, while the tree object still exists.
  test::Churn churn(t.root(), 7);
  std::size_t error_lines = 0;
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(run);
    // Even runs use the defaults, odd ones deduplicate on four threads: five runs of each.
    check_one_churn_run(
        t.root(),
        run % 2 == 0 ? std::vector<std::string>{} : std::vector<std::string>{"-H", "--threads=4"},
        error_lines);
  }
  // If the tree had stood still, the ten runs would have shown nothing about changes.
  EXPECT_GT(churn.changes(), 0u);
}

// Runs vorn with standard output on a pseudo-terminal and returns what it wrote there.
std::string run_on_terminal(const std::vector<std::string>& args) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = 120;
  size.ws_row = 40;
  // The message is returned in place of the output, so the caller's searches fail and print the
  // reason.
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return "openpty failed";
  std::vector<std::string> words{VORN_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv holds pointers into words, so words must not change from here on. Both are built before
  // fork(), which leaves the child only system calls to make up to execv.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int null = ::open("/dev/null", O_RDWR);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::dup2(slave, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::dup2(null, STDIN_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(slave);
  ::close(null);
  std::string out;
  char buffer[4096];
  // The parent has closed its own copy of slave, otherwise the read would not end when vorn exits.
  // The output is read to its end before waitpid: waiting first could hang, with vorn blocked on a
  // full terminal buffer.
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

TEST(HostileNames, ControlAndBidiCharactersAreEscapedOnATerminalOnly) {
  test::TempTree t;
  // Maps each raw name to its escaped form. Some literals are split because a hexadecimal escape
  // takes in all the hex digits that follow: "\x01b" would be the single character 0x1b. The bytes
  // c2 9b are UTF-8 for U+009B, so the escape names the character, not each byte.
  const std::map<std::string, std::string> names = {
      {"a\x01"
       "b",
       "a\\u{1}b"},
      {"c\x7f"
       "d",
       "c\\u{7f}d"},
      {"e\xc2\x9b"
       "f",
       "e\\u{9b}f"},
      {"g\x1b[31mh", "g\\u{1b}[31mh"},
      {"i\tj", "i\\tj"},
      // Bidirectional controls would reorder the rest of the line: the bar and the percentage.
      {"k\u202el", "k\\u{202e}l"},
      {"m\u2066n\u2069", "m\\u{2066}n\\u{2069}"},
  };
  // Files of equal size, together with --min-ratio=0 below, give each name a row of its own.
  for (const auto& [raw, escaped] : names) t.file(raw, 100);

  const auto terminal =
      run_on_terminal({"--color=never", "--min-ratio=0", "--total-width=100", t.root()});
  for (const auto& [raw, escaped] : names) {
    EXPECT_NE(terminal.find(escaped), std::string::npos) << escaped << "\n" << terminal;
    EXPECT_EQ(terminal.find(raw), std::string::npos) << escaped;
  }
  for (const char c : terminal) {
    // A plain char may be signed; a byte such as 0xe2 would then be negative and count as below
    // 0x20.
    const auto byte = static_cast<unsigned char>(c);
    // The carriage return is allowed because the terminal itself turns each newline into "\r\n".
    EXPECT_FALSE((byte < 0x20 && c != '\n' && c != '\r') || byte == 0x7f) << int{byte};
  }
  // The loop lets bytes from 0x80 up pass, since the chart's own bars are made of them. U+009B,
  // which some terminals obey like an escape sequence, is therefore looked for as its two bytes.
  EXPECT_EQ(terminal.find("\xc2\x9b"), std::string::npos);

  const auto piped = run_vorn({"--min-ratio=0", "--total-width=100", t.root()});
  EXPECT_EQ(piped.status, 0);
  for (const auto& [raw, escaped] : names) {
    // Through a pipe the names must keep their exact bytes, so that another program can use them.
    EXPECT_NE(piped.out.find(raw), std::string::npos) << escaped;
    EXPECT_EQ(piped.out.find(escaped), std::string::npos) << escaped;
  }
}

// size is pasted in without quotes, so a case can put any number there: -1, 1.5 or one too large
// for 64 bits.
std::string document_with_root_size(const std::string& size) {
  return R"({"schema-version":"2026-04-02","unit":"bytes","tree":{"name":"r","size":)" + size +
         R"(,"children":[]}})";
}

// json_string goes between the quotes as it is. A case can pass raw bytes such as ff fe, or a JSON
// escape, whose backslash is doubled in the C++ literal.
std::string document_with_root_name(const std::string& json_string) {
  return R"({"schema-version":"2026-04-02","unit":"bytes","tree":{"name":")" + json_string +
         R"(","size":1,"children":[]}})";
}

// Gives levels + 1 nodes: each level opens a list of children, the innermost node fills the last
// list, and as many "]}" close them. With levels = 0 the tree is that single node.
std::string deep_document(std::size_t levels) {
  std::string doc = R"({"schema-version":"2026-04-02","unit":"bytes","tree":)";
  for (std::size_t i = 0; i < levels; ++i) doc += R"({"name":"n","size":1,"children":[)";
  doc += R"({"name":"n","size":1,"children":[]})";
  for (std::size_t i = 0; i < levels; ++i) doc += "]}";
  return doc + "}";
}

TEST(HostileDocuments, EachIsRefusedWithItsMessageAndNothingOnStandardOutput) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"schema-version":"2026-04-02","x":)" + std::string(100000, '['),
       "EOF while parsing a list"},
      {deep_document(100000).substr(0, 2000000), "EOF while parsing"},
      {document_with_root_size("18446744073709551616"), "expected u64"},
      {document_with_root_size("99999999999999999999999999999"), "expected u64"},
      {document_with_root_size("-1"), "invalid value: integer `-1`, expected u64"},
      {document_with_root_size("1.5"), "invalid type: floating point `1.5`, expected u64"},
      {document_with_root_size("1e3"), "expected u64"},
      {document_with_root_name("\xff\xfe"), "invalid unicode code point"},
      {document_with_root_name("\xed\xa0\x80"), "invalid unicode code point"},
      {document_with_root_name("\\ud800"), "unexpected end of hex escape"},
      {document_with_root_name("\\ud800x"), "unexpected end of hex escape"},
      {document_with_root_name("\\udc00"), "lone leading surrogate in hex escape"},
      {document_with_root_name("\\ud800\\u0041"), "lone leading surrogate in hex escape"},
      {std::string(1 << 20, ' ') + "{", "EOF while parsing an object"},
  };
  for (const auto& [doc, message] : cases) {
    // Some documents are megabytes long; their start keeps the trace readable.
    SCOPED_TRACE(doc.substr(0, 120));
    const auto r = run_vorn({"--json-input"}, doc);
    // Status 3 belongs to a document that cannot be read; errors on the command line end with 2.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("[error] DeserializationFailure: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
  // The largest size there is still reads, and so does a tree of any depth.
  const auto max = run_vorn({"--json-input"}, document_with_root_size("18446744073709551615"));
  // This size is 2^64 - 1, one less than the first size refused above.
  EXPECT_EQ(max.status, 0) << max.err;
  const auto deep = run_vorn({"--json-input"}, deep_document(100000));
  // The same text was refused above because it was cut short, not because of its depth.
  EXPECT_EQ(deep.status, 0) << deep.err;
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// The large cases run only from `make test-hostile` (tests/hostile/run.sh), which sets
// VORN_HOSTILE_HEAVY; each takes from seconds to minutes.
bool heavy_enabled() {
  // Only the variable's presence counts: an empty value or 0 enables the large cases too.
  return std::getenv("VORN_HOSTILE_HEAVY") != nullptr;
}

// The same checks as on the 5000-level chain, with 20 times the levels, the top-down chart added
// and the page left out. Each result also goes to comparison_row beside du's.
TEST(HostileHeavy, HundredThousandLevelsAreMeasuredExactlyInEveryMode) {
  if (!heavy_enabled()) GTEST_SKIP() << "set VORN_HOSTILE_HEAVY to run";
  test::TempTree t;
  ::close(t.chain("", {.levels = 100000}));
  // du's status is not required to be 0: it is put into the comparison row together with the
  // total.
  const auto du = test::du_run(t.path("d"));
  const auto expected = du.total;
  ASSERT_TRUE(expected);
  const auto du_text = "status " + std::to_string(du.status) + ", " + std::to_string(*expected);
  const std::vector<std::string> everything{"--max-depth=inf", "--min-ratio=0"};
  const std::vector<std::vector<std::string>> modes = {
      {}, everything, {"--deduplicate-hardlinks"}, {"--top-down"}};
  std::string full_chart;
  for (const auto& mode : modes) {
    auto args = mode;
    args.insert(args.end(), {"--quantity=block-count", t.path("d")});
    const auto r = run_vorn(args);
    SCOPED_TRACE(::testing::PrintToString(mode));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(levels_warning(r.err), mode == everything ? "one levels warning" : "");
    if (mode == everything) full_chart = r.out;
    const auto lines = test::lines_of(r.out);
    // Fatal, because front() below needs at least one line.
    ASSERT_FALSE(lines.empty());
    // Top-down puts the root first.
    const auto total =
        test::chart_total(mode == std::vector<std::string>{"--top-down"} ? lines.front() : r.out);
    EXPECT_EQ(total, expected);
    test::comparison_row(
        "100,000-level chain, chart " + ::testing::PrintToString(mode),
        "status " + std::to_string(r.status) + ", " + (total ? std::to_string(*total) : "no total"),
        du_text);
  }
  // This run deduplicates, yet its document must draw the same chart as the earlier run without
  // the option: a bare chain of directories has no shared file to take off.
  const auto json = run_vorn({"--json-output", "--quantity=block-count", "--max-depth=inf",
                              "--min-ratio=0", "--deduplicate-hardlinks", t.path("d")});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(without_status_erasing(json.err), "");
  EXPECT_EQ(test::json_total(json.out), expected);
  const auto json_total = test::json_total(json.out);
  test::comparison_row("100,000-level chain, --json-output -H",
                       "status " + std::to_string(json.status) + ", " +
                           (json_total ? std::to_string(*json_total) : "no total"),
                       du_text);
  // Read back, the document draws the scan's chart of the whole tree.
  const auto back = run_vorn({"--json-input"}, json.out);
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(levels_warning(back.err), "one levels warning");
  EXPECT_EQ(back.out, full_chart);
  test::comparison_row("100,000-level chain, --json-output then --json-input",
                       "status " + std::to_string(back.status) +
                           (back.out == full_chart ? ", the scan's chart" : ", another chart"),
                       "(du reads no documents)");
}

TEST(HostileHeavy, AHundredScansOfAChangingTreeEndClean) {
  if (!heavy_enabled()) GTEST_SKIP() << "set VORN_HOSTILE_HEAVY to run";
  test::TempTree t;
  test::Churn churn(t.root(), 11);
  // The modes take turns by run % 4, so each gets 25 of the 100 runs.
  const std::vector<std::vector<std::string>> modes = {
      {}, {"-H"}, {"--threads=1"}, {"--quantity=apparent-size", "-H", "--threads=15"}};
  std::map<int, int> du_statuses;
  int du_errors = 0;
  std::size_t vorn_errors = 0;
  for (int run = 0; run < 100; ++run) {
    SCOPED_TRACE(run);
    check_one_churn_run(t.root(), modes[static_cast<std::size_t>(run) % modes.size()], vorn_errors);
    if (::testing::Test::HasFatalFailure()) return;
    // du walks the same changing tree at another moment, so its totals are not compared; only its
    // statuses and error lines are collected.
    const auto du = test::du_run(t.root());
    ++du_statuses[du.status];
    du_errors += static_cast<int>(du.error_lines);
  }
  std::string du_text;
  for (const auto& [status, count] : du_statuses) {
    // Joins the counts into one text: 97 runs with status 0 and 3 with status 1 give "97x status
    // 0, 3x status 1".
    du_text += (du_text.empty() ? "" : ", ") + std::to_string(count) + "x status " +
               std::to_string(status);
  }
  // "100x status 0" can be fixed text, since a run with another status has already ended the test.
  test::comparison_row(
      "100 scans of a changing tree (" + std::to_string(churn.changes()) + " changes)",
      "100x status 0, every document consistent, " + std::to_string(vorn_errors) + " error lines",
      du_text + ", " + std::to_string(du_errors) + " error lines");
}

TEST(HostileHeavy, AWideForestUnderEveryDescriptorLimit) {
  if (!heavy_enabled()) GTEST_SKIP() << "set VORN_HOSTILE_HEAVY to run";
  test::TempTree t;
  test::make_forest(t, 64, 300);
  const auto expected = test::du_blocks(t.root());
  ASSERT_TRUE(expected);
  for (const unsigned long limit : {6ul, 8ul, 12ul, 16ul, 32ul}) {
    SCOPED_TRACE(limit);
#ifdef __SANITIZE_ADDRESS__
    // UBSan checks a dynamic type by probing memory through a pipe; with every descriptor
    // taken for long it cannot, and reports TBB's tasks as having no valid type.
    if (limit < 8) continue;
#endif
    const auto r = run_vorn({"--threads=15", "--quantity=block-count", "--max-depth=1", t.root()},
                            "", "", {}, limit);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto total = test::chart_total(r.out);
    ASSERT_TRUE(total);
    const auto errors = test::lines_of(without_status_erasing(r.err)).size();
    if (*total == *expected) {
      EXPECT_EQ(errors, 0u);
    } else {
      // As in the smaller test, a difference must be a shortfall, and at least one line must
      // report it.
      EXPECT_LT(*total, *expected);
      EXPECT_NE(errors, 0u);
    }
    // du gets the same limit on open files, so the row compares the two under equal conditions.
    const auto du = test::du_run(t.root(), limit);
    // With an expected total of 500, a run that got 480 and wrote 3 lines reads "status 1, 480
    // (short), 3 error lines" if its status was 1. An empty optional reads "no total".
    const auto describe = [&](int status, std::optional<std::uint64_t> got, std::size_t lines) {
      return "status " + std::to_string(status) + ", " +
             (got ? std::to_string(*got) + (*got == *expected ? " (exact)" : " (short)")
                  : std::string("no total")) +
             ", " + std::to_string(lines) + " error lines";
    };
    test::comparison_row("forest 64x300, 15 threads, ulimit -n " + std::to_string(limit),
                         describe(r.status, total, errors),
                         describe(du.status, du.total, du.error_lines));
    // From 32 open files up a loss is not accepted even when it is reported; the smaller limits
    // only require that it be reported.
    if (limit >= 32) {
      EXPECT_EQ(total, expected);
    }
  }
}

}  // namespace
}  // namespace vorn
