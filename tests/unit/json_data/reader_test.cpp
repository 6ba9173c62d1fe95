/*
 * Feeds JSON text to read_json_document through temporary files and checks either the exact error
 * message with its line and column or the data that comes back. The table of rows goes through
 * error_of and read_text, so each one exercises the descriptor-based entry point rather than an
 * in-memory parse. The tests after it cover deep nesting, free key order, positional arrays, round
 * trips with write_json_document, and inputs large enough to make line and column counting matter.
 * Expected columns are byte counts, so changing the shared text fragments moves the numbers in
 * many rows.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "json_data.hpp"

namespace vorn {
namespace {

// Takes the text by length, so embedded control bytes and malformed UTF-8 reach the reader
// unchanged.
Expected<JsonData, std::string> read_text(std::string_view text) {
  FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  // The reader works on the descriptor and cannot see stdio's buffer. Without this flush it could
  // meet an empty or shortened file, and the rewind that follows would not help.
  std::fflush(file);
  ::lseek(fileno(file), 0, SEEK_SET);
  auto result = read_json_document(fileno(file));
  // Closing also deletes the temporary file. The read is over by then, and the result carries its
  // own data or message.
  std::fclose(file);
  return result;
}

// An accepted input gives "(accepted)", which matches no expected message. A row that wrongly
// parses therefore fails with a readable comparison instead of reading the error of a successful
// result.
std::string error_of(std::string_view text) {
  auto result = read_text(text);
  return result ? std::string("(accepted)") : result.error();
}

// Left open after a comma, so a test must append at least one more key. It is 46 bytes long, which
// is why appending only "}" gives a trailing comma at column 47.
const std::string kHead = R"({"schema-version":"2026-04-02","unit":"bytes",)";
// The smallest complete tree node, 35 bytes long. Wrapped by tree_doc it makes a document of 46 +
// 7 + 35 + 1 = 89 bytes, so a stray "x" right after it is reported at column 90.
const std::string kLeaf = R"({"name":"r","size":1,"children":[]})";

// An input and the message its reading gives.
struct Row {
  std::string input;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter. Without it
// a Row would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.input;
}

class ReadingErrors : public testing::TestWithParam<Row> {};

// Compares the whole message, so wording, line and column are all fixed by a row. The input is
// added to the failure text because many rows differ by a single character.
TEST_P(ReadingErrors, MessageAndPlace) {
  EXPECT_EQ(error_of(GetParam().input), GetParam().expected) << GetParam().input;
}

// The tree value starts at column 54. Faults in the body are placed at the final brace added here:
// a 24-byte node without a name ends at column 77, and its message says column 78.
std::string tree_doc(const std::string& tree) {
  return kHead + R"("tree":)" + tree + "}";
}
// The shared value starts at column 99, after a valid tree. With "null" it ends at column 102, and
// the type error is reported at the closing brace, column 103.
std::string shared_doc(const std::string& shared) {
  return kHead + R"("tree":)" + kLeaf + R"(,"shared":)" + shared + "}";
}

// Rows fall into two kinds of place. Syntax faults stop the reading on the spot: in {"a" 1} the 1
// stands at column 6, where the colon was due. A wrong tree or unit is held back until the object
// closes, so a later syntax fault or a bad schema version wins over it. A bad first tree also wins
// over a duplicate: "tree":1 followed by a second tree reports the integer, while a good tree
// followed by "tree":2 reports the duplicate field.
INSTANTIATE_TEST_SUITE_P(
    JsonReader, ReadingErrors,
    testing::Values(
        // Syntax, placed where it is met.
        Row{"", "EOF while parsing a value at line 1 column 0"},
        Row{"  \n ", "EOF while parsing a value at line 2 column 1"},
        Row{"{", "EOF while parsing an object at line 1 column 1"},
        Row{R"({"a")", "EOF while parsing an object at line 1 column 4"},
        Row{R"({"a":)", "EOF while parsing a value at line 1 column 5"},
        Row{R"({"a":[)", "EOF while parsing a list at line 1 column 6"},
        Row{R"({"a":"x)", "EOF while parsing a string at line 1 column 7"},
        Row{R"({"a" 1})", "expected `:` at line 1 column 6"},
        Row{R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        Row{R"({"a":[1 2]})", "expected `,` or `]` at line 1 column 9"},
        Row{R"({"a":1,})", "trailing comma at line 1 column 8"},
        Row{R"({"a":[1,]})", "trailing comma at line 1 column 9"},
        Row{R"({1:2})", "key must be a string at line 1 column 2"},
        Row{R"({"a":x})", "expected value at line 1 column 6"},
        Row{R"({"a":tru})", "expected ident at line 1 column 9"},
        Row{R"({"a":01})", "invalid number at line 1 column 7"},
        Row{R"({"a":1.})", "invalid number at line 1 column 8"},
        Row{R"({"a":-})", "invalid number at line 1 column 7"},
        Row{R"({"a":1e400})", "number out of range at line 1 column 10"},
        Row{R"({"a":"\q"})", "invalid escape at line 1 column 8"},
        Row{R"({"a":"\u12x4"})", "invalid escape at line 1 column 11"},
        Row{"{\"a\":\"\x01\"}",
            "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
        Row{"{\"a\":\"x\ny\"}",
            "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        Row{R"({"a":"\uDC00"})", "lone leading surrogate in hex escape at line 1 column 12"},
        Row{R"({"a":"\uD800\u0041"})", "lone leading surrogate in hex escape at line 1 column 18"},
        Row{R"({"a":"\uD800x"})", "unexpected end of hex escape at line 1 column 13"},
        Row{"{\"a\":\"\xFF\"}", "invalid unicode code point at line 1 column 8"},
        Row{"{\"a\":\"\xED\xA0\x80\"}", "invalid unicode code point at line 1 column 10"},
        Row{"{\"a\":\"\xC0\xAF\"}", "invalid unicode code point at line 1 column 9"},
        Row{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        Row{tree_doc(kLeaf) + "\n{}", "trailing characters at line 2 column 1"},
        Row{tree_doc(kLeaf) + " x", "trailing characters at line 1 column 91"},
        // The top level.
        Row{"1", "invalid type: integer `1`, expected struct JsonData at line 1 column 1"},
        Row{R"("x")", "invalid type: string \"x\", expected struct JsonData at line 1 column 3"},
        Row{"[1]", "invalid type: sequence, expected struct JsonData at line 1 column 1"},
        Row{"null", "invalid type: null, expected struct JsonData at line 1 column 4"},
        Row{R"({"schema-version":"2026-04-02 ","unit":"bytes"})",
            R"(InvalidSchema: "2026-04-02 ": input schema is not "2026-04-02" at line 1 column 31)"},
        Row{R"({"schema-version":1})",
            "invalid type: integer `1`, expected a string at line 1 column 19"},
        Row{R"({"schema-version":"2026-04-02","schema-version":"2026-04-02"})",
            "duplicate field `schema-version` at line 1 column 47"},
        Row{R"({"schema-version":"2026-04-02","vorn":1})",
            "invalid type: integer `1`, expected a string at line 1 column 39"},
        // The body, judged at the top-level closing brace, in a fixed order.
        Row{R"({"unit":"bytes"})", "missing field `schema-version` at line 1 column 16"},
        Row{R"({"tree":1,"unit":2,"schema-version":"2026-04-01"})",
            R"(InvalidSchema: "2026-04-01": input schema is not "2026-04-02" at line 1 column 48)"},
        Row{R"({"schema-version":"2026-04-02","tree":1})",
            "missing field `unit` at line 1 column 40"},
        Row{R"({"schema-version":"2026-04-02","tree":1,"unit":"kb"})",
            "unknown variant `kb`, expected one of `bytes`, `blocks`, `items` at line 1 column 52"},
        Row{R"({"schema-version":"2026-04-02","unit":7})",
            "invalid type: integer `7`, expected variant identifier at line 1 column 40"},
        Row{kHead + R"("unit":"bytes"})", "duplicate field `unit` at line 1 column 61"},
        Row{R"({"schema-version":"2026-04-02","unit":"bytes"})",
            "missing field `tree` at line 1 column 46"},
        Row{kHead + "}", "trailing comma at line 1 column 47"},
        Row{kHead + R"("tree":1,"tree":{"x":1}})",
            "invalid type: integer `1`, expected struct Reflection at line 1 column 70"},
        Row{tree_doc(kLeaf) + "x", "trailing characters at line 1 column 90"},
        Row{kHead + R"("tree":)" + kLeaf + R"(,"tree":2})",
            "duplicate field `tree` at line 1 column 98"},
        Row{kHead + R"("tree":{"name":"r","size":1,"children":[]},"shared":null,"x":[})",
            "expected value at line 1 column 109"},
        Row{tree_doc(R"({"size":1,"children":[]})"), "missing field `name` at line 1 column 78"},
        Row{tree_doc(R"({"name":"r","children":[]})"), "missing field `size` at line 1 column 80"},
        Row{tree_doc(R"({"name":"r","size":1})"), "missing field `children` at line 1 column 75"},
        Row{tree_doc(R"({"name":"r","name":"s","size":1,"children":[]})"),
            "duplicate field `name` at line 1 column 100"},
        Row{tree_doc(R"({"name":"r","size":-1,"children":[]})"),
            "invalid value: integer `-1`, expected u64 at line 1 column 90"},
        Row{tree_doc(R"({"name":"r","size":1.5,"children":[]})"),
            "invalid type: floating point `1.5`, expected u64 at line 1 column 91"},
        Row{tree_doc(R"({"name":"r","size":-0,"children":[]})"),
            "invalid type: floating point `-0.0`, expected u64 at line 1 column 90"},
        Row{tree_doc(R"({"name":"r","size":18446744073709551616,"children":[]})"),
            "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column "
            "108"},
        Row{tree_doc(R"({"name":"r","size":"x","children":[]})"),
            "invalid type: string \"x\", expected u64 at line 1 column 91"},
        Row{tree_doc(R"({"name":1,"size":1,"children":[]})"),
            "invalid type: integer `1`, expected a string at line 1 column 87"},
        Row{tree_doc(R"({"name":"r","size":1,"children":{}})"),
            "invalid type: map, expected a sequence at line 1 column 89"},
        Row{tree_doc(R"(["r",1])"),
            "invalid length 2, expected struct Reflection with 3 elements at line 1 column 61"},
        Row{tree_doc(R"(["r",1,[],4])"),
            "invalid length 4, expected 3 elements in sequence at line 1 column 66"},
        Row{shared_doc("null"),
            "invalid type: null, expected struct JsonShared at line 1 column 103"},
        Row{shared_doc("[null]"),
            "invalid length 1, expected struct JsonShared with 2 elements at line 1 column 105"},
        Row{shared_doc(R"({"details":[{"ino":1,"dev":2,"size":3,"links":2}]})"),
            "missing field `paths` at line 1 column 149"},
        Row{shared_doc(R"({"details":[[1,2,3,2]]})"),
            "invalid length 4, expected struct ReflectionEntry with 5 elements at line 1 column "
            "122"},
        Row{shared_doc(R"({"details":[{"ino":1,"dev":2,"size":3,"links":2,"paths":[1]}]})"),
            "invalid type: integer `1`, expected path string at line 1 column 161"},
        Row{shared_doc(R"({"summary":[1,1,2,2,2,5]})"),
            "invalid length 6, expected struct Summary with 7 elements at line 1 column 124"},
        Row{shared_doc(R"({"summary":[-1,1,2,2,2,5,5]})"),
            "invalid value: integer `-1`, expected usize at line 1 column 127"},
        Row{shared_doc(R"({"summary":{"inodes":1}})"),
            "missing field `exclusive_inodes` at line 1 column 123"}));

// Nested n levels below the root, each a single child.
std::string chain(int levels) {
  // Both halves grow together, so the brackets balance for every count. Zero levels leaves the
  // leaf alone; two levels gives two "n" nodes with the leaf inside the second, two steps below
  // the top.
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += R"({"name":"n","size":1,"children":[)";
    close += "]}";
  }
  return open + R"({"name":"leaf","size":1,"children":[]})" + close;
}

// The reader keeps its open arrays, objects and tree nodes on the heap: no depth is refused,
// and a document cut short inside a deep nesting ends with the plain syntax message.
TEST(JsonReader, DeepDocumentsAreAccepted) {
  // Each level opens an object and an array, the document adds one object, and the leaf adds two
  // more brackets. So 62 levels reach a bracket depth of 1 + 124 + 2 = 127 and 63 levels reach
  // 129, one on each side of 128. The last count is far beyond what one stack frame per level
  // could be expected to survive.
  for (const int levels : {62, 63, 100000}) {
    SCOPED_TRACE(levels);
    auto data = read_text(tree_doc(chain(levels)));
    ASSERT_TRUE(data) << data.error();
    // std::get throws if the body holds another unit, so this also checks that "bytes" selected
    // the Bytes alternative.
    const auto* node = &std::get<JsonTree<Bytes>>(data->body).tree;
    int depth = 0;
    // Walks down in a loop, so the check itself needs no stack per level. It counts steps from the
    // root to the first node without children.
    for (; !node->children.empty(); ++depth) node = &node->children.front();
    EXPECT_EQ(depth, levels);
    EXPECT_EQ(node->name, "leaf");
  }
  // Unknown keys nest without limit too.
  const std::string nested = std::string(100000, '[') + std::string(100000, ']');
  // The only fault is the absent version, noticed at the closing brace: 5 bytes of opening text,
  // 200000 brackets and the brace itself make column 200006.
  EXPECT_EQ(error_of(R"({"x":)" + nested + "}"),
            "missing field `schema-version` at line 1 column 200006");
  // Cut short deep inside a tree or an unknown value.
  const auto doc = tree_doc(chain(100000));
  // The cut falls just before the leaf, so the last byte kept is the "[" of the innermost children
  // array. That is why the message speaks of a list and its column equals the length of the text.
  const auto cut = doc.substr(0, doc.find(R"({"name":"leaf")"));
  EXPECT_EQ(error_of(cut),
            "EOF while parsing a list at line 1 column " + std::to_string(cut.size()));
  EXPECT_EQ(error_of(R"({"x":)" + std::string(100000, '[')),
            "EOF while parsing a list at line 1 column 100005");
  // A fault deep in the tree is still reported once the document has been read.
  auto bad = chain(100000);
  // Searching from the end finds the leaf's size, since only closing brackets follow the leaf. The
  // 8 replaced bytes are exactly "size":1 with its quotes, which leaves the rest of the node
  // intact.
  bad.replace(bad.rfind(R"("size":1)"), 8, R"("size":-1)");
  // The column is that of the document's last brace, not of the -1, because tree faults wait for
  // the top-level object to close.
  EXPECT_EQ(error_of(tree_doc(bad)), "invalid value: integer `-1`, expected u64 at line 1 column " +
                                         std::to_string(tree_doc(bad).size()));
}

TEST(JsonReader, KeysInAnyOrderUnknownKeysArraysAndNullsAreAccepted) {
  // Mixes both notations: the root is an array read by position as name, size, children, while its
  // child is an object with shuffled keys and an unknown "kind". The tree also comes before the
  // unit, so its sizes are read before their type is known.
  auto data = read_text(
      R"( {"x":{"deep":[1,{"y":null}]},"tree":["root",10,[{"kind":"dir","children":[],"size":4,"name":"é\"\\\u00e9\n\ud83d\ude00"}]],)"
      R"("vorn":null,"unit":"blocks","schema-version":"2026-04-02"} )"
      "\n");
  ASSERT_TRUE(data) << data.error();
  // A null version is accepted and counts as absent.
  EXPECT_FALSE(data->program_version);
  const auto* body = std::get_if<JsonTree<Blocks>>(&data->body);
  ASSERT_NE(body, nullptr);
  using R = Reflection<std::string, Blocks>;
  EXPECT_EQ(body->tree,
            (R{"root", Blocks{10}, {R{"\xC3\xA9\"\\\xC3\xA9\n\xF0\x9F\x98\x80", Blocks{4}, {}}}}));
  // A document without a "shared" key gives the same value as a default-constructed one.
  EXPECT_EQ(body->shared, JsonShared<Blocks>{});
}

TEST(JsonReader, SharedPartIsReadAndPathsCollapse) {
  // The entry is positional: ino 2, dev 3, size 4, links 2, then the paths. The summary names its
  // keys in reverse order, so reading them by position would give 9 to 3 instead of 3 to 9.
  auto data = read_text(
      kHead + R"("vorn":"0.1","tree":)" + kLeaf +
      R"(,"shared":[[[2,3,4,2,["/b","/a","/b"]]],{"exclusive_shared_size":9,"shared_size":8,"exclusive_links":7,"detected_links":6,"all_links":5,"exclusive_inodes":4,"inodes":3}]})");
  ASSERT_TRUE(data) << data.error();
  EXPECT_EQ(data->program_version, "0.1");
  const auto& shared = std::get<JsonTree<Bytes>>(data->body).shared;
  ASSERT_TRUE(shared.details);
  ASSERT_EQ(shared.details->size(), 1u);
  // Three paths were given and two remain. The input starts with "/b" while the expected value
  // starts with "/a", so the comparison does not depend on the order of the paths.
  EXPECT_EQ((*shared.details)[0], (ReflectionEntry<Bytes>{2, 3, Bytes{4}, 2, {"/a", "/b"}}));
  EXPECT_EQ(shared.summary, (Summary<Bytes>{3, 4, 5, 6, 7, Bytes{8}, Bytes{9}}));
}

// A tree met before the unit is read as bytes first; items must come out of it unchanged.
TEST(JsonReader, ItemCountsRoundTripWhereverTheUnitStands) {
  using R = Reflection<std::string, Items>;
  // The writer puts the unit ahead of the tree, so this half of the test covers the case where the
  // type is known in time.
  const JsonData original{
      std::string("0.23.0"),
      JsonTree<Items>{
          R{"r", Items{3}, {R{"a", Items{1}, {}}, R{"b", Items{1}, {}}}},
          JsonShared<Items>{std::nullopt, Summary<Items>{1, 1, 2, 2, 2, Items{1}, Items{1}}}}};
  FILE* file = std::tmpfile();
  // Writing leaves the shared file offset at the end, so the descriptor has to be rewound before
  // the same file can be read back.
  ASSERT_TRUE(write_json_document(fileno(file), original));
  ::lseek(fileno(file), 0, SEEK_SET);
  auto back = read_json_document(fileno(file));
  std::fclose(file);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, original);

  // Here the unit comes last. The sizes 2 and 1 are already stored when "items" is met, and must
  // appear unchanged in the Items alternative.
  auto late_unit =
      read_text(R"({"schema-version":"2026-04-02","tree":{"name":"r","size":2,)"
                R"("children":[{"name":"a","size":1,"children":[]}]},"unit":"items"})");
  ASSERT_TRUE(late_unit) << late_unit.error();
  const auto* body = std::get_if<JsonTree<Items>>(&late_unit->body);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->tree, (R{"r", Items{2}, {R{"a", Items{1}, {}}}}));
}

TEST(JsonReader, FailedReadHasNoPlace) {
  // A directory can be opened for reading, but read on it fails with EISDIR. This produces a
  // system error without depending on file contents or permissions.
  const int dir = ::open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  auto result = read_json_document(dir);
  ::close(dir);
  ASSERT_FALSE(result);
  // The text ends after the system error: no line or column is added, since the fault does not
  // belong to any place in the input.
  EXPECT_EQ(result.error(), "Is a directory (os error 21)");
}

TEST(JsonReader, RoundTripOfALargeDocumentAcrossManyChunks) {
  using R = Reflection<std::string, Bytes>;
  R root{"(total)", Bytes{1}, {}};
  // Names and sizes vary with the index, so a lost, repeated or swapped child makes the final
  // comparison fail.
  for (int i = 0; i < 40000; ++i) {
    // The cast comes before the shift because shifting an int by 40 bits is undefined. Tab, quote
    // and control byte need escapes when written, while the check mark is a three-byte sequence.
    R dir{"d\t\"" + std::to_string(i) + "\xE2\x9C\x93\x01",
          Bytes{static_cast<std::uint64_t>(i) << 40},
          {}};
    // Runs of 0 to 96 backslashes, each doubled when written, keep shifting where escapes fall in
    // the file, so chunk boundaries meet them at varied positions.
    dir.children.push_back(R{std::string(i % 97, '\\'), Bytes{7}, {}});
    root.children.push_back(std::move(dir));
  }
  // The entries are listed in ascending ino order because the writer sorts them. In another order
  // the document would still be valid, but the value read back would differ from the original.
  JsonShared<Bytes> shared{
      std::vector<ReflectionEntry<Bytes>>{ReflectionEntry<Bytes>{1, 2, Bytes{3}, 4, {"/a", "/b\n"}},
                                          ReflectionEntry<Bytes>{5, 0, Bytes{3}, 1, {"/c"}}},
      Summary<Bytes>{2, 1, 5, 3, 1, Bytes{6}, Bytes{3}}};
  const JsonData original{std::string("0.23.0"), JsonTree<Bytes>{root, shared}};
  FILE* file = std::tmpfile();
  ASSERT_TRUE(write_json_document(fileno(file), original));
  // Seeking to the end returns the file size. The bound of 3145728 bytes keeps the test from
  // quietly shrinking to a document that no longer spans many chunks.
  ASSERT_GT(::lseek(fileno(file), 0, SEEK_END), 3 << 20);
  ::lseek(fileno(file), 0, SEEK_SET);
  auto back = read_json_document(fileno(file));
  std::fclose(file);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, original);
}

TEST(JsonReader, ErrorPlaceCountsLinesOfEarlierChunks) {
  std::string doc = "{\"x\":[";
  for (int i = 0; i < 300000; ++i) doc += "1,\n";
  doc += "}";
  EXPECT_EQ(error_of(doc), "expected value at line 300001 column 1");
}

}  // namespace
}  // namespace vorn
