// The status line of --progress as it reaches standard error. The stream is read as a
// sequence of clearings ("\r", as many spaces as the line shown, "\r"), each followed by a
// status text or an error line, and ending with the pipeline's final clearing; every
// clearing must erase exactly what the previous status text left on the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_vorn.hpp"
#include "e2e/scan_support.hpp"

namespace vorn {
namespace {

using test::run_vorn;

struct Piece {
  std::size_t cleared = 0;  // the number of spaces of the clearing before it
  std::string text;         // a status text, an error line (with its line feed), or empty
};

// Splits standard error into pieces; the last piece is the final clearing, with no text.
// A stream that does not have this form fails the test.
std::vector<Piece> pieces_of(const std::string& err) {
  std::vector<Piece> pieces;
  std::size_t at = 0;
  while (at < err.size()) {
    Piece piece;
    if (err[at] != '\r') {
      ADD_FAILURE() << "no clearing at offset " << at << " of " << ::testing::PrintToString(err);
      return pieces;
    }
    const auto end = err.find('\r', at + 1);
    if (end == std::string::npos || err.find_first_not_of(' ', at + 1) != end) {
      ADD_FAILURE() << "a clearing is not made of spaces at offset " << at;
      return pieces;
    }
    piece.cleared = end - at - 1;
    at = end + 1;
    if (err.compare(at, 10, "\r(scanned ") == 0) {
      const auto close = err.find(')', at);
      piece.text = err.substr(at, close + 1 - at);
      at = close + 1;
    } else if (err.compare(at, 8, "[error] ") == 0) {
      const auto newline = err.find('\n', at);
      piece.text = err.substr(at, newline + 1 - at);
      at = newline + 1;
    }
    pieces.push_back(piece);
  }
  return pieces;
}

// Every clearing erases the width of the status text before it (0 after an error line and
// at the start); the stream ends with a bare clearing. Returns the status texts.
std::vector<std::string> check_stream(const std::string& err) {
  const auto pieces = pieces_of(err);
  std::vector<std::string> statuses;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].cleared, shown) << "piece " << i << " of " << pieces.size();
    const bool status = pieces[i].text.starts_with("\r(scanned ");
    shown = status ? pieces[i].text.size() : 0;
    if (status) statuses.push_back(pieces[i].text);
    if (i + 1 == pieces.size()) {
      EXPECT_EQ(pieces[i].text, "") << "the stream must end with the final clearing";
    }
  }
  EXPECT_FALSE(pieces.empty());
  return statuses;
}

std::vector<std::string> error_lines(const std::string& err) {
  std::vector<std::string> lines;
  for (const auto& piece : pieces_of(err)) {
    if (piece.text.starts_with("[error] ")) lines.push_back(piece.text);
  }
  return lines;
}

// The scan is made slow without a huge tree: one directory of about 5000 entries is given
// many times, and with one worker each of its scans takes a few milliseconds, so the whole
// run lasts well past the 100-millisecond interval of the status line.
class Progress : public test::FiveThousandEntries {
 protected:
  static std::vector<std::string> repeated(int times) {
    return std::vector<std::string>(static_cast<std::size_t>(times), "d");
  }
  static test::RunResult slow_scan(std::vector<std::string> options,
                                   std::vector<std::string> paths) {
    std::vector<std::string> args{"--threads=1", "--progress", "--max-depth=1", "--total-width=60"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), paths.begin(), paths.end());
    return run_vorn(args, "", tree_->root());
  }
};

TEST_F(Progress, AQuickScanShowsNoStatusLine) {
  const auto r = run_vorn({"--progress", "--total-width=60", "d/s0"}, "", tree_->root());
  EXPECT_EQ(r.err, "\r\r");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("d/s0"), std::string::npos);
}

TEST_F(Progress, ASlowScanShowsStatusLinesAndClearsThemBeforeTheChart) {
  const auto r = slow_scan({}, repeated(60));
  EXPECT_EQ(r.status, 0);
  const auto statuses = check_stream(r.err);
  ASSERT_FALSE(statuses.empty()) << "the scan ended before the first status line";
  for (const auto& s : statuses) {
    // Entries and their sizes only: no link, no error.
    EXPECT_EQ(s.find(", "), s.rfind(", ")) << s;
    EXPECT_TRUE(s.ends_with(")")) << s;
  }
  EXPECT_EQ(error_lines(r.err).size(), 0u);
  EXPECT_NE(r.out.find("(total)"), std::string::npos);
}

TEST_F(Progress, TheLastStatusLineIsErasedBeforeTheChartAppears) {
  // Both streams into one pipe show the order of the writes.
  std::vector<std::string> argv{
      "/bin/sh",     "-c",         "exec \"$0\" \"$@\" 2>&1", VORN_BINARY,
      "--threads=1", "--progress", "--max-depth=1",           "--total-width=60"};
  const auto paths = repeated(60);
  argv.insert(argv.end(), paths.begin(), paths.end());
  const auto r = test::run_process(argv, "", tree_->root());
  EXPECT_EQ(r.status, 0);
  const auto last_status = r.out.rfind("\r(scanned ");
  ASSERT_NE(last_status, std::string::npos) << "the scan ended before the first status line";
  const auto status_end = r.out.find(')', last_status) + 1;
  const auto width = status_end - last_status;
  const std::string clearing = "\r" + std::string(width, ' ') + "\r";
  EXPECT_EQ(r.out.compare(status_end, clearing.size(), clearing), 0);
  const auto chart = r.out.substr(status_end + clearing.size());
  EXPECT_NE(chart.find(" ┌──(total)│"), std::string::npos) << chart;
  EXPECT_TRUE(chart.ends_with("│100%\n")) << chart;
  EXPECT_EQ(chart.find('\r'), std::string::npos);
}

TEST_F(Progress, TheJsonDocumentFollowsTheClearing) {
  const auto r = slow_scan({"--json-output"}, repeated(60));
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(check_stream(r.err).empty());
  EXPECT_EQ(r.out.rfind(R"({"schema-version":"2026-04-02",)", 0), 0u);
  EXPECT_TRUE(r.out.ends_with("}")) << r.out.substr(r.out.size() > 100 ? r.out.size() - 100 : 0);
}

TEST_F(Progress, AnErrorLineErasesTheStatusLineFirst) {
  auto paths = repeated(30);
  paths.push_back("missing");
  const auto more = repeated(30);
  paths.insert(paths.end(), more.begin(), more.end());
  const auto r = slow_scan({}, paths);
  EXPECT_EQ(r.status, 0);
  const auto statuses = check_stream(r.err);
  EXPECT_EQ(error_lines(r.err),
            std::vector<std::string>{
                "[error] symlink_metadata \"missing\": No such file or directory (os error 2)\n"});
  ASSERT_FALSE(statuses.empty());
  // The error is counted from then on.
  EXPECT_TRUE(statuses.back().ends_with(", erred 1)")) << statuses.back();
}

TEST_F(Progress, SilentErrorsAreStillCounted) {
  auto paths = repeated(60);
  paths.insert(paths.begin(), {"missing", "gone"});
  const auto r = slow_scan({"--silent-errors"}, paths);
  EXPECT_EQ(r.status, 0);
  const auto statuses = check_stream(r.err);
  EXPECT_EQ(error_lines(r.err).size(), 0u);
  ASSERT_FALSE(statuses.empty());
  for (const auto& s : statuses) EXPECT_TRUE(s.ends_with(", erred 2)")) << s;
}

}  // namespace
}  // namespace vorn
