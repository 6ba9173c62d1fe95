/*
 * Checks the exact bytes produced by the document writers, using a temporary file to collect them.
 * Small documents are compared with literal text and escaping with Boost.JSON. Failures are
 * provoked by a bad path, a pipe without a reader and a full device. The last test generates
 * random trees and requires the scan writer, on many workers and on one, to match the plain writer
 * byte for byte.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <tbb/task_arena.h>
#include <unistd.h>
#include <boost/json.hpp>

#include <csignal>
#include <cstdio>
#include <string>
#include <type_traits>

#include "data_tree/reflection.hpp"
#include "json_data.hpp"
#include "json_data/escape.hpp"
#include "support/random.hpp"
#include "support/tree_chain.hpp"

namespace vorn {
namespace {

// Writes into a temporary file and returns what landed there.
template <class Write>
std::pair<Expected<void, std::string>, std::string> written_by(const Write& write) {
  // The file is read back whether or not the write succeeded, so callers can inspect what was
  // written before a failure.
  FILE* file = std::tmpfile();
  const int fd = fileno(file);
  Expected<void, std::string> result;
  if (auto done = write(fd); !done) {
    // The two writers report errors differently: one gives a plain string, the other an object
    // with a message member. error() on this non-const object yields a reference, hence the
    // comparison with std::string& rather than std::string.
    if constexpr (std::is_same_v<decltype(done.error()), std::string&>) {
      result = unexpected(done.error());
    } else {
      result = unexpected(done.error().message);
    }
  }
  std::string out;
  ::lseek(fd, 0, SEEK_SET);
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  std::fclose(file);
  return {std::move(result), std::move(out)};
}

std::pair<Expected<void, std::string>, std::string> written(const JsonData& data) {
  return written_by([&](int fd) { return write_json_document(fd, data); });
}

template <Size S>
Reflection<std::string, S> small_tree() {
  using R = Reflection<std::string, S>;
  // The sizes are stored as given and nothing here adds them up, so the literal documents must
  // repeat 30, 10, 20 and 5.
  return R{"root", S{30}, {R{"a", S{10}, {}}, R{"b", S{20}, {R{"c", S{5}, {}}}}}};
}

TEST(JsonWriter, TreeWithoutSharedHasExactlyFourKeysAndNoLineFeed) {
  auto [ok, out] =
      written(JsonData{std::string("0.23.0"), JsonTree<Bytes>{small_tree<Bytes>(), {}}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(
      out,
      R"({"schema-version":"2026-04-02","vorn":"0.23.0","unit":"bytes","tree":{"name":"root","size":30,"children":[{"name":"a","size":10,"children":[]},{"name":"b","size":20,"children":[{"name":"c","size":5,"children":[]}]}]}})");
}

TEST(JsonWriter, SharedPartIsSortedAndOmitsEmptyMembers) {
  using Entry = ReflectionEntry<Blocks>;
  // Given as (9,1), (3,7), (3,2) in ino and dev. The output has (3,2), (3,7), (9,1): ino decides
  // first, and dev breaks the tie between the two entries with ino 3.
  std::vector<Entry> details{Entry{9, 1, Blocks{8}, 2, {"/x/1", "/x/2"}},
                             Entry{3, 7, Blocks{4}, 3, {"/y"}}, Entry{3, 2, Blocks{1}, 2, {"/z"}}};
  Summary<Blocks> summary{3, 1, 7, 4, 2, Blocks{13}, Blocks{8}};
  JsonData data{std::nullopt, JsonTree<Blocks>{Reflection<std::string, Blocks>{"r", Blocks{1}, {}},
                                               JsonShared<Blocks>{details, summary}}};
  auto [ok, out] = written(data);
  ASSERT_TRUE(ok);
  EXPECT_EQ(
      out,
      R"({"schema-version":"2026-04-02","vorn":null,"unit":"blocks","tree":{"name":"r","size":1,"children":[]},"shared":{"details":[{"ino":3,"dev":2,"size":1,"links":2,"paths":["/z"]},{"ino":3,"dev":7,"size":4,"links":3,"paths":["/y"]},{"ino":9,"dev":1,"size":8,"links":2,"paths":["/x/1","/x/2"]}],"summary":{"inodes":3,"exclusive_inodes":1,"all_links":7,"detected_links":4,"exclusive_links":2,"shared_size":13,"exclusive_shared_size":8}}})");

  // An empty details list and an all-zero summary leave nothing to write: no "shared" key.
  std::get<JsonTree<Blocks>>(data.body).shared = {std::vector<Entry>{}, Summary<Blocks>{}};
  // The search covers the whole document, which works because no name or path in it contains the
  // word.
  EXPECT_EQ(written(data).second.find("shared"), std::string::npos);
  // Only the summary.
  std::get<JsonTree<Blocks>>(data.body).shared = {std::nullopt, summary};
  EXPECT_NE(written(data).second.find(R"(,"shared":{"summary":{"inodes":3,)"), std::string::npos);
  // Only details.
  std::get<JsonTree<Blocks>>(data.body).shared = {details, Summary<Blocks>{}};
  const auto only_details = written(data).second;
  EXPECT_NE(only_details.find(R"(,"shared":{"details":[{"ino":3,)"), std::string::npos);
  EXPECT_EQ(only_details.find("summary"), std::string::npos);
}

TEST(JsonWriter, EscapingMatchesBoostJson) {
  // Covers every ASCII byte, including NUL, so the comparison relies on explicit lengths rather
  // than on a terminator. The multi-byte sequences added next must pass through unescaped.
  std::string all;
  for (int c = 0; c < 128; ++c) all += static_cast<char>(c);
  all += "\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80";
  for (std::string_view s : {std::string_view(all), std::string_view("plain"), std::string_view(""),
                             std::string_view("\"\\/\x7f")}) {
    EXPECT_EQ(json::escaped(s),
              boost::json::serialize(boost::json::string_view(s.data(), s.size())));
  }
  EXPECT_EQ(json::escaped("a\"b\\c\b\t\n\f\r\x01\x1f\x7f\xC3\xA9"),
            "\"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xC3\xA9\"");
}

TEST(JsonWriter, HardlinkPathThatIsNotUtf8FailsAfterWhatCameBefore) {
  using Entry = ReflectionEntry<Bytes>;
  JsonData data{std::nullopt,
                JsonTree<Bytes>{
                    Reflection<std::string, Bytes>{"r", Bytes{1}, {}},
                    {std::vector<Entry>{Entry{1, 1, Bytes{1}, 2, {"ok", "b\xFF"}}}, std::nullopt}}};
  auto [ok, out] = written(data);
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error(), "path contains invalid UTF-8 characters");
  // The text before the bad path still reaches the file, and no comma follows "ok". It also shows
  // that paths keep their given order, as "b" would sort before "ok".
  EXPECT_TRUE(out.ends_with(R"("paths":["ok")")) << out;
}

TEST(JsonWriter, OutputErrorsNameTheSystemError) {
  // By default, writing to a pipe without a reader kills the process. Ignoring the signal lets
  // write fail with EPIPE instead, and the setting stays in force for the rest of the process.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  JsonData data{std::nullopt, JsonTree<Bytes>{small_tree<Bytes>(), {}}};
  auto result = write_json_document(fds[1], data);
  ::close(fds[1]);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Broken pipe (os error 32)");

  // This Linux device can be opened for writing, but every write to it fails with ENOSPC.
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  result = write_json_document(full, data);
  ::close(full);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No space left on device (os error 28)");
}

TEST(JsonWriter, LargeTreeStreamsThroughTheBufferIntact) {
  using R = Reflection<std::string, Bytes>;
  R root{"root", Bytes{0}, {}};
  // Each child takes at least 66 bytes of output, so 60000 of them come to nearly 4 MB, well above
  // the 2 MiB checked below.
  for (int i = 0; i < 60000; ++i)
    root.children.push_back(R{std::string(30, 'n') + std::to_string(i), Bytes{1}, {}});
  auto [ok, out] = written(JsonData{std::nullopt, JsonTree<Bytes>{root, {}}});
  ASSERT_TRUE(ok);
  ASSERT_GT(out.size(), std::size_t{1} << 21);
  auto parsed = boost::json::parse(out);
  EXPECT_EQ(parsed.at("tree").at("children").as_array().size(), 60000u);
  // The last child is checked by name because the count alone would not reveal a damaged tail.
  EXPECT_EQ(parsed.at("tree").at("children").as_array()[59999].at("name").as_string(),
            std::string(30, 'n') + "59999");
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

using Scanned = DataTree<OsStringDisplay, Bytes>;
using test::Random;

// Names that need every kind of escape, wide directories, chains; about `budget` nodes.
Scanned random_scanned(Random& random, std::size_t depth, std::size_t& budget) {
  // The index drawn below must stay in step with the number of names here, currently seven. One
  // name is split into two literals so that the "e" after \xA9 is not read as another hex digit.
  static const char* const kNames[] = {"a",
                                       "q\"uote",
                                       "back\\slash",
                                       "tab\tnew\nline",
                                       "\x01\x1f\x7f",
                                       "donn\xC3\xA9"
                                       "es",
                                       "a name longer than fifteen"};
  OsStringDisplay name(kNames[random.next(7)] + std::to_string(random.next(1000)));
  // One draw out of ten picks the shape: 0 to 2 a file, 3 and 4 a directory with one child, 5 to 7
  // up to five children, 8 and 9 up to 299. A spent budget or depth 20 forces a file, which ends
  // the recursion.
  const auto shape = random.next(10);
  if (budget == 0 || depth >= 20 || shape < 3)
    return Scanned::file(std::move(name), Bytes{random.next(1u << 30)});
  const std::uint64_t count = shape < 5 ? 1 : shape < 8 ? random.next(6) : random.next(300);
  std::vector<Scanned> children;
  for (std::uint64_t i = 0; i < count && budget > 0; ++i) {
    // Paid before the recursive call, because the budget is shared by reference and the child's
    // own subtree draws on it too. One unit is spent per node created.
    --budget;
    children.push_back(random_scanned(random, depth + 1, budget));
  }
  return Scanned::dir(std::move(name), Bytes{random.next(4096)}, std::move(children));
}

// A scanned tree's document is written in pieces by many workers; it must be the document the
// one-thread writer makes of the same tree's reflection, also when a single worker makes it.
TEST(JsonWriter, ScannedTreeInPiecesIsTheDocumentOfItsReflection) {
  // An arena with a single slot, so work executed in it cannot be spread over several threads.
  tbb::task_arena one(1);
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    Random random(seed);
    std::size_t budget = 30000;
    std::vector<Scanned> tops;
    // A single random top may be just a file, so tops are added until all 30000 units are spent.
    // With the root, every seed gives 30001 nodes before any chain is added.
    while (budget > 0) {
      --budget;
      tops.push_back(random_scanned(random, 1, budget));
    }
    Scanned tree = Scanned::dir(OsStringDisplay("root"), Bytes{1}, std::move(tops));
    // Only the last seed gets the chain, so both broad trees and a very deep one are compared.
    if (seed == 6) tree = test::chain_above(std::move(tree), 5000, OsStringDisplay("d"), Bytes{1});
    // The two non-zero members make the summary worth writing, so the part after the tree is
    // compared as well.
    const JsonShared<Bytes> shared{.details = std::nullopt,
                                   .summary = Summary<Bytes>{.inodes = 1, .shared_size = Bytes{7}}};
    const auto [ok, pieced] =
        written_by([&](int fd) { return write_scan_document(fd, tree, shared); });
    ASSERT_TRUE(ok);
    std::string alone;
    one.execute([&] {
      alone = written_by([&](int fd) { return write_scan_document(fd, tree, shared); }).second;
    });
    // Works on a copy, as the conversion consumes its argument. The conversion to UTF-8 must
    // succeed, which holds because every generated name is well-formed.
    auto mirror = par_convert_names_to_utf8(into_reflection(Scanned(tree)));
    ASSERT_TRUE(mirror);
    // The scan writer is not given a version, so the plain writer must be handed kProgramVersion
    // for the two documents to agree.
    const auto [ok_walked, walked] = written(
        JsonData{std::string(kProgramVersion), JsonTree<Bytes>{std::move(*mirror), shared}});
    ASSERT_TRUE(ok_walked);
    // Makes sure the trees are large enough for splitting into pieces to matter.
    ASSERT_GT(walked.size(), std::size_t{1} << 20);
    ASSERT_EQ(pieced, walked) << "seed " << seed;
    ASSERT_EQ(alone, walked) << "seed " << seed;
  }
}

}  // namespace
}  // namespace vorn
