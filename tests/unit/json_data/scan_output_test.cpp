/*
 * Runs write_scan_json with standard output redirected to a temporary file and checks both the
 * bytes written and the returned result. The successful case pins the whole document. The failing
 * cases separate a name that is not UTF-8, which is refused before any output, from a bad hard
 * link path, which gives a different error type.
 */
#include "json_data/scan_output.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace vorn {
namespace {

// Runs `body` with standard output redirected into a temporary file; returns what it wrote.
template <class Body>
std::string capture_stdout(Body body) {
  // Text already buffered by stdio must go to the real output first, or a later flush could put it
  // into the capture.
  std::fflush(stdout);
  FILE* file = std::tmpfile();
  // Keeps a second descriptor for the real output, since dup2 is about to replace the original
  // one.
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(fileno(file), STDOUT_FILENO);
  // Must return normally, because the lines that restore standard output simply follow it.
  body();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::string out;
  ::lseek(fileno(file), 0, SEEK_SET);
  char buf[4096];
  // Stops at end of file (0) as well as on an error (-1).
  for (ssize_t n; (n = ::read(fileno(file), buf, sizeof buf)) > 0;) {
    out.append(buf, static_cast<std::size_t>(n));
  }
  std::fclose(file);
  return out;
}

using Tree = DataTree<OsStringDisplay, Blocks>;

TEST(ScanJsonOutput, WritesTheDocumentOfTheScannedTree) {
  std::vector<Tree> kids;
  kids.push_back(Tree::file(OsStringDisplay("a"), Blocks{8}));
  Expected<void, RuntimeError> result;
  const auto out = capture_stdout([&] {
    // The directory is given 0 blocks of its own, and its printed size of 8 comes from the child.
    // The all-zero summary and absent details leave no "shared" key.
    result =
        write_scan_json<Blocks>(Tree::dir(OsStringDisplay("(total)"), Blocks{0}, std::move(kids)),
                                std::nullopt, Summary<Blocks>{});
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(
      out,
      R"js({"schema-version":"2026-04-02","vorn":"0.23.0","unit":"blocks","tree":{"name":"(total)","size":8,"children":[{"name":"a","size":8,"children":[]}]}})js");
}

TEST(ScanJsonOutput, NameThatIsNotUtf8WritesNothing) {
  std::vector<Tree> kids;
  // The literal is split because a hex escape takes every hex digit that follows, and "b" is one.
  kids.push_back(Tree::file(OsStringDisplay("a\xFF"
                                            "b"),
                            Blocks{8}));
  Expected<void, RuntimeError> result;
  const auto out = capture_stdout([&] {
    result = write_scan_json<Blocks>(Tree::dir(OsStringDisplay("r"), Blocks{0}, std::move(kids)),
                                     std::nullopt, std::nullopt);
  });
  EXPECT_EQ(out, "");
  ASSERT_FALSE(result);
  const auto* failure = std::get_if<OtherFailure>(&result.error());
  ASSERT_NE(failure, nullptr);
  EXPECT_NE(failure->message.find("convert all names from raw string to UTF-8"), std::string::npos);
  // The offending name is shown with its bad byte spelled out as the four characters \xFF, so the
  // message stays printable.
  EXPECT_NE(failure->message.find(R"("a\xFFb")"), std::string::npos) << failure->message;
}

TEST(ScanJsonOutput, InvalidHardlinkPathIsASerializationFailure) {
  Expected<void, RuntimeError> result;
  // The captured text is not examined; only the error matters here.
  capture_stdout([&] {
    result = write_scan_json<Bytes>(
        DataTree<OsStringDisplay, Bytes>::file(OsStringDisplay("f"), Bytes{1}),
        std::vector<ReflectionEntry<Bytes>>{ReflectionEntry<Bytes>{1, 1, Bytes{1}, 2, {"\xFF"}}},
        std::nullopt);
  });
  ASSERT_FALSE(result);
  const auto* failure = std::get_if<SerializationFailure>(&result.error());
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->message, "path contains invalid UTF-8 characters");
  EXPECT_EQ(exit_status(result.error()), 2);
}

}  // namespace
}  // namespace vorn
