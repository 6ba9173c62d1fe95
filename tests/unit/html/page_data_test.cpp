/*
 * Checks the flat JSON array in which a tree's nodes are written parent first, with and without
 * the values a comparison adds. The text is collected piece by piece and must not depend on how
 * many nodes go into a piece.
 */
#include "html/page_data.hpp"

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include <string>
#include <vector>

#include "data_tree/ordered_text.hpp"

namespace vorn::html {
namespace {

using Tree = DataTree<OsStringDisplay, Bytes>;

// The directory d totals 2 + 5 + 3 = 10. The huge file is 2^53 + 1, the first whole number a
// double cannot hold, and it pushes the root past that limit too.
Tree sample() {
  std::vector<Tree> inner;
  inner.push_back(Tree::file(OsStringDisplay{"caf\xe9"}, Bytes{5}));
  inner.push_back(Tree::file(OsStringDisplay{"</script>"}, Bytes{3}));
  std::vector<Tree> top;
  top.push_back(Tree::dir(OsStringDisplay{"d"}, Bytes{2}, std::move(inner)));
  top.push_back(Tree::file(OsStringDisplay{"huge"}, Bytes{(std::uint64_t{1} << 53) + 1}));
  return Tree::dir(OsStringDisplay{"root"}, Bytes{1}, std::move(top));
}

std::string records(const Tree& tree, std::size_t piece_nodes, const ChangeOf<Bytes>* change) {
  std::string text = "[";
  par_write_ordered(
      tree, NodeRecords<Bytes>{.change = change},
      [&](std::string_view piece) {
        text += piece;
        return true;
      },
      piece_nodes);
  // The pieces carry the records and their commas but not the enclosing brackets.
  return text + "]";
}

// Pre-order, each record a name, a size and a child count; a name that is not shown as it is
// comes with its exact bytes, and a size no script number holds exactly as its digits.
TEST(NodeRecords, FlatPreOrderWhateverThePieces) {
  const Tree tree = sample();
  const std::string expected =
      "[\"root\",\"9007199254741004\",2,"
      "\"d\",10,2,"
      "[\"caf\xef\xbf\xbd\",\"\\\"caf\\\\xE9\\\"\"],5,0,"
      "\"\\u003c/script\\u003e\",3,0,"
      "\"huge\",\"9007199254740993\",0]";
  EXPECT_EQ(records(tree, 1024, nullptr), expected);
  // One node per piece puts a seam between all five nodes, while 1024 keeps them in one piece.
  EXPECT_EQ(records(tree, 1, nullptr), expected);
  const auto parsed = boost::json::parse(expected).as_array();
  EXPECT_EQ(parsed[6].as_array()[1].as_string(), "\"caf\\xE9\"");
}

TEST(NodeRecords, AComparisonAddsTheChangeAndTheMark) {
  const Tree tree = sample();
  const ChangeOf<Bytes> change = [](const Tree& node) {
    if (node.name().bytes() == "d") return NodeChange{.delta = -7, .mark = ChangeMark::Same};
    if (node.name().bytes() == "huge") {
      return NodeChange{.delta = std::numeric_limits<std::int64_t>::min(),
                        .mark = ChangeMark::Gone};
    }
    return NodeChange{.delta = 3, .mark = ChangeMark::New};
  };
  const auto parsed = boost::json::parse(records(tree, 1024, &change)).as_array();
  // Five nodes of five values: name, size, child count, change, mark. Record i starts at 5 × i, so
  // d, second in order, has its change at 8 and its mark at 9.
  ASSERT_EQ(parsed.size(), 25u);
  EXPECT_EQ(parsed[8].as_int64(), -7);  // d
  EXPECT_EQ(parsed[9].as_int64(), 0);
  EXPECT_EQ(parsed[3].as_int64(), 3);  // root
  EXPECT_EQ(parsed[4].as_int64(), 1);
  EXPECT_EQ(parsed[23].as_string(), "-9223372036854775808");  // huge
  EXPECT_EQ(parsed[24].as_int64(), 2);
}

}  // namespace
}  // namespace vorn::html
