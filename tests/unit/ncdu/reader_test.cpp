/*
 * Feeds small hand-written ncdu exports to the reader and compares the resulting tree, hard link
 * record or error text with literal expectations. The tree tests go through shape_of, which has
 * read_text put the text in a temporary file and import it, then prints names and sizes as one
 * nested line. Tests of raw names, links and deep nesting call read_text directly, because they
 * need parts of the import that the printed line leaves out. The error cases are a table of inputs
 * and full messages run by one parameterized test.
 */
#include "ncdu/reader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vorn {
namespace {

using ncdu::ApparentSizeOf;
using ncdu::BlockCountOf;
using ncdu::BlockSizeOf;
using ncdu::ItemCountOf;

// Measure picks the quantity that is summed, and kLinks asks for the record of multiply linked
// files as well. The default depth of UINT64_MAX folds nothing. The reader takes a file
// descriptor, so the text has to pass through a real file.
template <class Measure, bool kLinks = false>
auto read_text(std::string_view text, std::uint64_t max_depth = UINT64_MAX) {
  FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  // The flush must come before the seek: the text may still sit in the stdio buffer, and the
  // reader works on the bare descriptor. The write also left the shared offset at the end, where
  // the reader would find nothing.
  std::fflush(file);
  ::lseek(fileno(file), 0, SEEK_SET);
  auto result = ncdu::read_export<Measure, kLinks>(fileno(file), max_depth);
  // The result is used after this, so it must not depend on the open descriptor. Closing also
  // deletes the temporary file.
  std::fclose(file);
  return result;
}

// "name size" of a node and, in brackets, its children's, in order.
template <Size S>
std::string shape(const DataTree<OsStringDisplay, S>& node) {
  // The size printed is that of the whole subtree, so a parent's number already includes those in
  // its brackets.
  std::string out = std::string(node.name().bytes()) + " " + std::to_string(node.size().get());
  if (node.children().empty()) return out;
  out += " [";
  bool first = true;
  // Recursion is fine for the shallow trees compared here; the deep nesting test does not come
  // this way.
  for (const auto& child : node.children()) {
    out += (first ? "" : ", ") + shape(child);
    first = false;
  }
  return out + "]";
}

// Gives the tree as text or, if the import fails, the message after "error: ", so a failed import
// shows up as a readable mismatch in the caller's EXPECT_EQ.
template <class Measure>
std::string shape_of(std::string_view text, std::uint64_t max_depth = UINT64_MAX) {
  auto import = read_text<Measure>(text, max_depth);
  // The reader leaves the root node's name empty and hands the name over separately in root_name,
  // so it is put into the tree before printing.
  if (!import) return "error: " + to_string(import.error());
  import->tree.name_mut() = import->root_name;
  return shape(import->tree);
}

// Wraps a root directory in the format's outer array: major version 1, minor version 2, a metadata
// object, then the root.
std::string doc(const std::string& root) {
  return R"([1,2,{"progname":"test"},)" + root + "]";
}

// ncdu's shape: directories with sizes, a hardlinked file, a read error, both exclusions, a
// sparse file and a symbolic link; `gone` is left out and `mnt` another file system.
const std::string kExport = doc(
    R"([{"name":"/r","asize":4096,"dsize":4096,"dev":1},)"
    R"({"name":"sparse","asize":100000},)"
    R"({"name":"f","asize":3,"dsize":4096,"ino":7,"hlnkc":true,"nlink":2},)"
    R"({"name":"bad","read_error":true},)"
    R"([{"name":"locked","asize":4096,"dsize":4096,"read_error":true}],)"
    R"({"name":"gone","excluded":"pattern"},)"
    R"([{"name":"cache","excluded":"pattern"}],)"
    R"([{"name":"mnt","dev":2,"excluded":"othfs"}],)"
    R"({"name":"l","asize":1,"notreg":true},)"
    R"([{"name":"d","asize":100,"dsize":512},{"name":"x","asize":11,"dsize":1024,"mtime":5}]])");

// Reads one export with four measures. In each result `gone` and `cache`, both excluded by
// pattern, are absent, while `mnt` stays as a node of size 0 and `bad`, whose status is unknown,
// stays with 0 too. `locked` could not be listed but has a status, so it counts in full.
TEST(NcduReader, EachQuantitySumsTheEntriesItCounts) {
  // The root's own 4096 is part of its sum: 4096 + 100000 + 3 + 4096 + 1 + 111 = 108307, where 111
  // is `d` itself with 100 plus `x` with 11.
  EXPECT_EQ(shape_of<ApparentSizeOf>(kExport),
            "/r 108307 [sparse 100000, f 3, bad 0, locked 4096, mnt 0, l 1, d 111 [x 11]]");
  // An entry without "dsize" counts as 0, as `sparse` and `l` do, so the sum is 4096 for each of
  // the root, `f` and `locked`, plus 512 + 1024 for `d`, which makes 13824.
  EXPECT_EQ(shape_of<BlockSizeOf>(kExport),
            "/r 13824 [sparse 0, f 4096, bad 0, locked 4096, mnt 0, l 0, d 1536 [x 1024]]");
  // dsize 100 would be 1 block after rounding up; 4096 is 8.
  EXPECT_EQ(shape_of<BlockCountOf>(kExport),
            "/r 27 [sparse 0, f 8, bad 0, locked 8, mnt 0, l 0, d 3 [x 2]]");
  // An entry whose status could not be read is no item, as in a scan; an excluded one neither.
  EXPECT_EQ(shape_of<ItemCountOf>(kExport),
            "/r 7 [sparse 1, f 1, bad 0, locked 1, mnt 0, l 1, d 2 [x 1]]");
}

// A scan's joined root and a root whose status failed count nothing of their own, not even an
// item; written as directories, as every root is, they carry no size and no device.
TEST(NcduReader, RootsThatAreNoEntryCountNothingOfTheirOwn) {
  // The raw strings here use the delimiter x, because the name "(total)" followed by a quote
  // contains the sequence that would end a plain raw string.
  const auto joined =
      doc(R"x([{"name":"(total)"},[{"name":"d","asize":4096,"dsize":4096,"dev":1},{"name":"f",)x"
          R"("asize":3,"dsize":4096}],{"name":"missing","read_error":true}])");
  // `d` counts itself and `f`; the root adds nothing to that 2, and `missing` stays in the tree
  // with 0.
  EXPECT_EQ(shape_of<ItemCountOf>(joined), "(total) 2 [d 2 [f 1], missing 0]");
  EXPECT_EQ(shape_of<BlockSizeOf>(joined), "(total) 8192 [d 8192 [f 4096], missing 0]");
  // A read error with neither size nor device means that the status itself failed. With a device,
  // as in the case of `d` below, the status was read and just the listing failed, so the root
  // counts as 1.
  EXPECT_EQ(shape_of<ItemCountOf>(doc(R"([{"name":"missing","read_error":true}])")), "missing 0");
  // A directory of that name with a size of its own, and one that could not be listed, are
  // entries.
  EXPECT_EQ(shape_of<ItemCountOf>(doc(R"x([{"name":"(total)","dsize":512}])x")), "(total) 1");
  EXPECT_EQ(shape_of<ItemCountOf>(doc(R"([{"name":"d","dev":3,"read_error":true}])")), "d 1");
  // gdu writes directories with neither sizes nor devices.
  EXPECT_EQ(shape_of<ItemCountOf>(doc(R"([{"name":"/g"},[{"name":"e"}]])")), "/g 2 [e 1]");
}

TEST(NcduReader, DirectoriesWithoutSizesAreTheSumOfTheirEntries) {
  // gdu's shape: no sizes and no device on directories, extra keys on every entry.
  const auto text =
      doc(R"([{"name":"/g","mtime":1},[{"name":"a","mtime":1,"uid":0,"mode":{"x":[1,[2]]}},)"
          R"({"name":"b","asize":5,"dsize":4096,"mtime":1}],[{"name":"e","mtime":1}]])");
  // The 4096 of `b` is passed up through `a` to the root, and the empty directory `e` stays at 0.
  // The nested value under "mode" has to be skipped whole for `b` to be found after it.
  EXPECT_EQ(shape_of<BlockSizeOf>(text), "/g 4096 [a 4096 [b 4096], e 0]");
  EXPECT_EQ(shape_of<ItemCountOf>(text), "/g 4 [a 2 [b 1], e 1]");
}

TEST(NcduReader, LevelsBelowTheDepthLimitFoldIntoTheirAncestors) {
  const auto text =
      doc(R"([{"name":"r","asize":1},[{"name":"a","asize":2},[{"name":"b","asize":4},)"
          R"({"name":"c","asize":8}]],{"name":"z","asize":16}])");
  // Without a limit `b` holds 4 + 8 = 12, `a` holds 2 + 12 = 14 and the root 1 + 14 + 16 = 31.
  EXPECT_EQ(shape_of<ApparentSizeOf>(text), "r 31 [a 14 [b 12 [c 8]], z 16]");
  // The root is level 1, so a limit of 2 keeps it and its children. The 12 below `a` stays in its
  // 14, and the total is the same at any limit.
  EXPECT_EQ(shape_of<ApparentSizeOf>(text, 2), "r 31 [a 14, z 16]");
  EXPECT_EQ(shape_of<ApparentSizeOf>(text, 1), "r 31");
}

TEST(NcduReader, NamesAreTheBytesTheExportHolds) {
  const auto text =
      doc("[{\"name\":\"/t\"},{\"name\":\"bad\xff"
          "x\"},"
          R"({"name":"new\nline \"q\" \\ \u0001\u007f"},{"name":"\u00e9"}])");
  auto import = read_text<ApparentSizeOf>(text);
  ASSERT_TRUE(import) << to_string(import.error());
  const auto& kids = import->tree.children();
  // An ASSERT, since the lines below index the children and would read out of range if one were
  // lacking.
  ASSERT_EQ(kids.size(), 3u);
  // The byte 0xff is not valid UTF-8 and must come through unchanged, neither rejected nor
  // replaced.
  EXPECT_EQ(kids[0].name().bytes(), "bad\xffx");
  EXPECT_EQ(kids[1].name().bytes(), "new\nline \"q\" \\ \x01\x7f");
  EXPECT_EQ(kids[2].name().bytes(), "\xc3\xa9");
  EXPECT_EQ(import->root_name.bytes(), "/t");
  EXPECT_EQ(import->tree.name().bytes(), "");
}

// The record a scan makes: paths below the root, as deduplication meets them.
TEST(NcduReader, MultiplyLinkedFilesAreRecordedOnTheirDevice) {
  const auto text =
      doc(R"([{"name":"/r","dev":1},)"
          R"([{"name":"a"},{"name":"x","dsize":512,"ino":7,"hlnkc":true,"nlink":3},)"
          R"({"name":"one","dsize":512,"ino":8,"nlink":1}],)"
          R"([{"name":"b","dev":2},{"name":"y","dsize":512,"ino":7,"hlnkc":true,"nlink":3}],)"
          R"({"name":"z","dsize":512,"ino":7,"hlnkc":true,"nlink":3},)"
          R"([{"name":"d","ino":9,"nlink":4}]])");
  // The second template argument turns the link record on; `links` and `excess` are read below.
  auto import = read_text<BlockSizeOf, true>(text);
  ASSERT_TRUE(import) << to_string(import.error());
  // Turning the record into its reflection consumes it, hence the move. `excess` is a separate
  // member and can still be read afterwards.
  auto details = std::move(*import->links).into_reflection();
  // Inode 7 occurs on two devices and gives two records. `one` has a link count of 1 and `d` is a
  // directory, so neither is recorded despite its inode number.
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[0].dev, 1u);
  EXPECT_EQ(details[0].links, 3u);
  // `a` names no device and takes device 1 from the root. `z` comes after `b` on device 2, yet it
  // belongs to device 1 again, so a directory's device must end with that directory.
  EXPECT_EQ(details[0].paths, (std::vector<std::string>{"a/x", "z"}));
  EXPECT_EQ(details[1].dev, 2u);
  EXPECT_EQ(details[1].paths, (std::vector<std::string>{"b/y"}));
  // Fewer paths than links is normal, since other links may lie outside the tree: 2 of 3 on device
  // 1 and 1 of 3 on device 2.
  EXPECT_TRUE(import->excess.empty());
}

TEST(NcduReader, LinkCountsTheExportLacksAreThePathsMetSilently) {
  // gdu writes "hlnkc" without "nlink" (and leaves a file's first link unmarked, as `w`
  // here, which is no shared file then); a given count below the paths met is told.
  const auto text =
      doc(R"([{"name":"/r"},{"name":"x","asize":6,"ino":1,"hlnkc":true},)"
          R"({"name":"y","asize":6,"ino":1,"hlnkc":true},{"name":"p","asize":1,"ino":2,"nlink":2},)"
          R"({"name":"q","asize":1,"ino":2,"nlink":2},{"name":"s","asize":1,"ino":2,"nlink":2},)"
          R"({"name":"n","asize":1,"ino":3},{"name":"w","asize":1,"ino":4,"hlnkc":true}])");
  auto import = read_text<ApparentSizeOf, true>(text);
  ASSERT_TRUE(import) << to_string(import.error());
  ASSERT_EQ(import->excess.size(), 1u);
  // The warning is given once for the inode and names the first path met, here with the root's
  // name in front.
  EXPECT_EQ(import->excess[0], (ExcessPaths{.path = "/r/p", .links = 2, .paths = 3}));
  auto details = std::move(*import->links).into_reflection();
  ASSERT_EQ(details.size(), 2u);
  // `x` and `y` give no count, so it is the 2 paths met, and no excess is told for them.
  EXPECT_EQ(details[0].links, 2u);
  // The given count of 2 is raised to the 3 paths `p`, `q` and `s`.
  EXPECT_EQ(details[1].links, 3u);
  // Below a joined root the paths start with the path arguments, as a scan's do.
  auto joined = read_text<ApparentSizeOf, true>(doc(
      R"x([{"name":"(total)"},[{"name":"a","dev":1},{"name":"p","asize":1,"ino":2,"nlink":2},)x"
      R"({"name":"q","asize":1,"ino":2,"nlink":2},{"name":"r","asize":1,"ino":2,"nlink":2}]])"));
  ASSERT_TRUE(joined) << to_string(joined.error());
  ASSERT_EQ(joined->excess.size(), 1u);
  EXPECT_EQ(joined->excess[0].path, "a/p");
}

// Nests 200000 directories and, under an unknown key, as many arrays, so neither reading entries
// nor skipping values may recurse once per level. The depth limit of 3 keeps the resulting tree
// small.
TEST(NcduReader, NestingDeeperThanAnyStackReadsBack) {
  constexpr int kLevels = 200000;
  std::string text = R"([1,0,{},)";
  for (int i = 0; i < kLevels; ++i) text += R"([{"name":"d","asize":1},)";
  text +=
      R"({"name":"f","asize":1,"x":)" + std::string(kLevels, '[') + std::string(kLevels, ']') + "}";
  text += std::string(kLevels, ']') + "]";
  auto import = read_text<ApparentSizeOf>(text, 3);
  ASSERT_TRUE(import) << to_string(import.error());
  // One byte for each directory and one for the file: 200000 + 1.
  EXPECT_EQ(import->tree.size(), Bytes{kLevels + 1});
  // The third level holds everything except the two directories above it: 200001 - 2 = 199999. It
  // is the last level kept, so all deeper ones are folded into it.
  EXPECT_EQ(import->tree.children().front().children().front().size(), Bytes{kLevels - 1});
}

// An export and the message its reading gives.
struct Row {
  std::string input;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Row. A
// failing case then shows its input rather than raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.input;
}

class NcduReadingErrors : public testing::TestWithParam<Row> {};

TEST_P(NcduReadingErrors, MessageAndPlace) {
  auto import = read_text<ApparentSizeOf>(GetParam().input);
  ASSERT_FALSE(import);
  EXPECT_EQ(to_string(import.error()), GetParam().expected);
}

// An open root directory of 22 characters, so the columns expected for rows built on it are 22
// plus the place in the appended text. In `{"asize":1}` the closing brace is character 11, hence
// column 33.
const std::string kRoot = R"([1,2,{},[{"name":"r"},)";

// Each message is compared whole, place included. Problems with a value are placed at its last
// character, and a missing field at the brace that closes the object. The last row has no place,
// because it is the sum that overflows: 18446744073709551615 fits in 64 bits, but adding 1 does
// not, and the import must fail rather than wrap.
INSTANTIATE_TEST_SUITE_P(
    NcduReader, NcduReadingErrors,
    testing::Values(
        Row{"", "DeserializationFailure: EOF while parsing a value at line 1 column 0"},
        Row{R"({"name":"r"})",
            "DeserializationFailure: invalid type: map, expected an ncdu "
            "export (an array) at line 1 column 12"},
        Row{R"([2,0,{},[{"name":"r"}]])",
            "DeserializationFailure: incompatible major format version 2, expected 1 at line 1 "
            "column 2"},
        Row{R"(["1",0,{},[{"name":"r"}]])",
            "DeserializationFailure: invalid type: string "
            "\"1\", expected the major version at line 1 column 4"},
        Row{R"([1,0,[],[{"name":"r"}]])",
            "DeserializationFailure: invalid type: sequence, "
            "expected the metadata object at line 1 column 7"},
        Row{R"([1,0,{}])",
            "DeserializationFailure: the export ends before its root directory at line 1 column 8"},
        Row{R"([1,0,{},{"name":"r"}])",
            "DeserializationFailure: invalid type: map, expected the "
            "root directory (an array) at line 1 column 20"},
        Row{R"([1,0,{},[]])",
            "DeserializationFailure: a directory without its info object at line 1 column 10"},
        Row{R"([1,0,{},[{"name":"r"}],[]])",
            "DeserializationFailure: trailing elements after "
            "the root directory at line 1 column 24"},
        Row{R"([1,0,{},[{"name":"r"}]] [])",
            "DeserializationFailure: trailing characters at line 1 column 25"},
        Row{kRoot + R"({"asize":1}]])",
            "DeserializationFailure: missing field `name` at line 1 column 33"},
        Row{kRoot + R"({"name":"a","name":"b"}]])",
            "DeserializationFailure: duplicate field `name` at line 1 column 41"},
        Row{kRoot + R"({"name":"a","asize":-1}]])",
            "DeserializationFailure: invalid value: "
            "integer `-1`, expected u64 for `asize` at "
            "line 1 column 44"},
        Row{kRoot + R"({"name":"a","dsize":1.5}]])",
            "DeserializationFailure: invalid type: "
            "floating point `1.5`, expected u64 for "
            "`dsize` at line 1 column 45"},
        Row{kRoot + R"({"name":"a","asize":18446744073709551616}]])",
            "DeserializationFailure: invalid type: floating point `1.8446744073709552e19`, "
            "expected u64 for `asize` at line 1 column 62"},
        Row{kRoot + R"({"name":7}]])",
            "DeserializationFailure: invalid type: integer `7`, "
            "expected a string for `name` at line 1 column 31"},
        Row{kRoot + R"({"name":"a","read_error":1}]])",
            "DeserializationFailure: invalid type: integer `1`, expected a boolean for "
            "`read_error` at line 1 column 48"},
        Row{kRoot + R"({"name":"a","excluded":true}]])",
            "DeserializationFailure: invalid type: boolean `true`, expected a string for "
            "`excluded` at line 1 column 49"},
        Row{kRoot + R"("a"]])",
            "DeserializationFailure: invalid type: string \"a\", expected an "
            "entry (an info object or a directory array) at line 1 column 25"},
        Row{kRoot + R"([7]]])",
            "DeserializationFailure: invalid type: integer `7`, expected a "
            "directory's info object at line 1 column 24"},
        Row{kRoot + R"({"name":"a"})",
            "DeserializationFailure: EOF while parsing a list at line 1 column 34"},
        Row{kRoot + "{\"name\":\"a\x01\"}]]",
            "DeserializationFailure: control character "
            "(\\u0000-\\u001F) found while parsing a string at "
            "line 1 column 33"},
        Row{R"([1,0,{},[{"name":"r","asize":18446744073709551615},{"name":"a","asize":1}]])",
            "InvalidInputReflection: the sizes in \"r\" add up to more than "
            "18446744073709551615"}));

}  // namespace
}  // namespace vorn
