// A document is read either into its records or straight into the tree a chart is drawn
// from, and nodes written as the writer writes them are taken whole when they lie in the
// input window. Every way must accept and refuse the same documents with the same messages;
// the records must be the same however the input is cut; the chart's tree must be the records'
// tree rebuilt, and its noted excess the rebuild's error.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data_tree/reflection.hpp"
#include "json_data.hpp"
#include "support/text_edit.hpp"

namespace vorn {
namespace {

// Reads `text` from a temporary file: the window holds up to 1 MiB of it at a time.
template <class Read>
auto from_file(std::string_view text, const Read& read) {
  FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
  ::lseek(fileno(file), 0, SEEK_SET);
  auto result = read(fileno(file));
  std::fclose(file);
  return result;
}

// Reads `text` from a socket that hands it over one byte per read: the window never holds a
// node's opening whole, so every key is read one by one.
template <class Read>
auto byte_by_byte(std::string_view text, const Read& read) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  std::thread writer([&] {
    for (const char c : text) {
      if (::send(fds[1], &c, 1, MSG_NOSIGNAL) != 1) break;
    }
    ::close(fds[1]);
  });
  auto result = read(fds[0]);
  ::close(fds[0]);  // a reader that stopped early: the writer's next send fails
  writer.join();
  return result;
}

const auto kRecords = [](int fd) { return read_json_document(fd); };
const auto kChart = [](int fd) { return read_json_chart_document(fd); };

template <class Name, Size S>
void expect_same_tree(const DataTree<OsStringDisplay, S>& got, const DataTree<Name, S>& want) {
  std::vector<std::pair<const DataTree<OsStringDisplay, S>*, const DataTree<Name, S>*>> stack{
      {&got, &want}};
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    ASSERT_EQ(a->name().bytes(), std::string_view(b->name()));
    ASSERT_EQ(a->size(), b->size());
    ASSERT_EQ(a->children().size(), b->children().size());
    for (std::size_t i = 0; i < a->children().size(); ++i) {
      stack.emplace_back(&a->children()[i], &b->children()[i]);
    }
  }
}

// Reads `text` every way and checks that they agree; returns the message, or "" when read.
std::string read_every_way(const std::string& text) {
  const auto records = from_file(text, kRecords);
  const auto records_by_byte = byte_by_byte(text, kRecords);
  const auto chart = from_file(text, kChart);
  const auto chart_by_byte = byte_by_byte(text, kChart);
  const std::string message = records ? "" : records.error();
  EXPECT_EQ(records_by_byte ? "" : records_by_byte.error(), message) << text;
  EXPECT_EQ(chart ? "" : chart.error(), message) << text;
  EXPECT_EQ(chart_by_byte ? "" : chart_by_byte.error(), message) << text;
  if (!records || !records_by_byte || !chart || !chart_by_byte) return message;
  EXPECT_EQ(*records, *records_by_byte) << text;
  EXPECT_EQ(chart->index(), records->body.index()) << text;
  std::visit(
      [&]<Size S>(const JsonTree<S>& body) {
        const auto* drawn = std::get_if<JsonChartBody<S>>(&*chart);
        const auto* drawn_by_byte = std::get_if<JsonChartBody<S>>(&*chart_by_byte);
        ASSERT_TRUE(drawn && drawn_by_byte);
        EXPECT_EQ(drawn->shared, body.shared);
        EXPECT_EQ(drawn->excess, drawn_by_byte->excess);
        // One worker takes the subtrees in order, so of several faults the rebuild reports
        // the first, as the reader notes it.
        tbb::task_arena one(1);
        auto rebuilt = one.execute([&] { return par_try_into_tree(body.tree); });
        if (!rebuilt) {
          EXPECT_EQ(drawn->excess, reflection::to_string(rebuilt.error())) << text;
          return;
        }
        EXPECT_EQ(drawn->excess, std::nullopt) << text;
        expect_same_tree(drawn->tree, *rebuilt);
        expect_same_tree(drawn_by_byte->tree, *rebuilt);
      },
      records->body);
  return message;
}

const std::string kHead = R"({"schema-version":"2026-04-02","unit":"bytes","tree":)";

std::string node(const std::string& name, std::uint64_t size, const std::string& children = "") {
  return R"({"name":")" + name + R"(","size":)" + std::to_string(size) + R"(,"children":[)" +
         children + "]}";
}

// Documents at the edges of what a node's opening taken whole may be: every one must read
// the same as key by key, fault or not.
TEST(JsonChartReader, EdgesOfTheWholeNodeOpeningReadAsKeyByKey) {
  const std::vector<std::string> trees = {
      node("r", 0),
      node("r", 10, node("a", 4) + "," + node("b", 6, node("c", 6))),
      node("r", 9999999999999999999u),  // 19 digits
      R"({"name":"r","size":18446744073709551615,"children":[]})",
      R"({"name":"r","size":18446744073709551616,"children":[]})",
      R"({"name":"r","size":01,"children":[]})",
      R"({"name":"r","size":0.5,"children":[]})",
      R"({"name":"r","size":1e3,"children":[]})",
      R"({"name":"r","size":-1,"children":[]})",
      R"({"name":"r","size":,"children":[]})",
      R"({"name":"a\"b","size":1,"children":[]})",
      R"({"name":"a\u00e9","size":1,"children":[]})",
      "{\"name\":\"caf\xC3\xA9 \xE6\x95\xB0\xF0\x9F\x98\x80\",\"size\":1,\"children\":[]}",
      "{\"name\":\"bad\xC3(\",\"size\":1,\"children\":[]}",
      "{\"name\":\"surrogate\xED\xA0\x80\",\"size\":1,\"children\":[]}",
      "{\"name\":\"overlong\xC0\xAF\",\"size\":1,\"children\":[]}",
      "{\"name\":\"cut\xE6\x95\",\"size\":1,\"children\":[]}",
      "{\"name\":\"tab\there\",\"size\":1,\"children\":[]}",
      "{\"name\":\"del\x7f\",\"size\":1,\"children\":[]}",
      R"({"name":"r","size":1,"children":[],"name":"again"})",
      R"({"name":"r","size":1,"children":[],"kind":"dir"})",
      R"({"name":"r","size":1,"children":[]  })",
      R"({"name":"r","size":1,"children":[ ]})",
      R"({"name":"r","size":1,"children":[,]})",
      R"({"name":"r","size":1,"children":[]}x)",
      R"({"size":1,"name":"r","children":[]})",
      R"({ "name":"r","size":1,"children":[]})",
      R"({"name":"r","size":2,"children":[{"name":"a","size":1,"children":[]} ,{"name":"b","size":1,"children":[]}]})",
      R"({"name":"r","size":2,"children":[["a",1,[]],{"name":"b","size":1,"children":[]}]})",
      R"(["r",2,[{"name":"a","size":1,"children":[]}]])",
      R"({"name":"r","size":1,"children":[{"name":"a","size":1,"children":[]}{"name":"b","size":1,"children":[]}]})",
      R"({"name":"r","size":1,"children":[{"name":"a","size":1,"children":[]},]})",
      R"({"name":"r","size":1,"children":[{"name":"a","size":1,"children":[])",
      // Children larger than their parent: the first in order, the one nearest the root.
      node("r", 1, node("a", 2)),
      node("r", 5, node("a", 5, node("x", 6)) + "," + node("b", 7)),
      node("r", 9, node("a", 5, node("x", 6)) + "," + node("b", 4, node("y", 5))),
      node("r", 9, node("a", 1, node("b", 1, node("c", 1, node("d", 2))))),
      node("", 1, node("/abs", 1, node("x/", 1, node("y", 3)))),
  };
  std::size_t refused = 0;
  for (const auto& tree : trees) {
    if (!read_every_way(kHead + tree + "}").empty()) ++refused;
  }
  EXPECT_GT(refused, 10u);
  EXPECT_LT(refused, trees.size() - 10);
  // The tree before the unit is read as bytes first, and its excess worded in the unit.
  const auto late_unit = R"({"schema-version":"2026-04-02","tree":)" + node("r", 1, node("a", 2)) +
                         R"(,"unit":"blocks"})";
  EXPECT_EQ(read_every_way(late_unit), "");
  const auto chart = from_file(late_unit, kChart);
  ASSERT_TRUE(chart);
  EXPECT_EQ(std::get<JsonChartBody<Blocks>>(*chart).excess,
            R"(ExcessiveChildren: "r" (Blocks(1)) is less than a child named "a" (Blocks(2)))");
}

// Random edits of written documents: whatever they turn into, every way of reading agrees.
TEST(JsonChartReader, MutatedDocumentsReadTheSameEveryWay) {
  const std::string seeds[] = {
      kHead + node("r", 20, node("a", 7, node("x", 3) + "," + node("y", 4)) + "," + node("b", 0)) +
          "}",
      kHead +
          node("caf\xC3\xA9", 100, node("\xE6\x95\xB0", 99, node("n", 9)) + "," + node("m", 101)) +
          R"(,"shared":{"details":[{"ino":1,"dev":2,"size":3,"links":2,"paths":["/a","/b"]}]}})",
  };
  const std::string alphabet = "{}[],:\"\\019 -.enamsizechildr\x7f\xC3\xA9\xE6\x95\xFF";
  std::mt19937 rng(2024);
  std::size_t read = 0, refused = 0;
  for (const auto& seed : seeds) {
    ASSERT_EQ(read_every_way(seed), "");
    for (int round = 0; round < 400; ++round) {
      std::string text = seed;
      // Half the rounds only change digits, which mostly leaves a document to read, with
      // sizes that may now break the tree.
      const bool digits_only = round % 2 == 0;
      for (int e = 1 + static_cast<int>(rng() % 3); e > 0 && !text.empty(); --e) {
        const auto at = rng() % text.size();
        if (digits_only) {
          if (text[at] >= '0' && text[at] <= '9') text[at] = static_cast<char>('0' + rng() % 10);
          continue;
        }
        test::edit_at(text, at, rng, alphabet);
      }
      (read_every_way(text).empty() ? read : refused) += 1;
    }
  }
  // Both outcomes must have been met often for the agreement to mean something.
  EXPECT_GT(read, 200u);
  EXPECT_GT(refused, 200u);
}

}  // namespace
}  // namespace vorn
