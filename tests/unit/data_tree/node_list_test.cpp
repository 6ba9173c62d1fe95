/*
 * Exercises the list's editing, moving, copying and storage release through one list carried from
 * step to step. The steps of the first test depend on each other, since each starts from what the
 * one before left. joined() turns the contents into a string, so that order and empty slots are
 * compared together.
 */
#include "data_tree/node_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vorn {
namespace {

// Elements that own memory, so that a lost destruction or a double one shows under ASan.
using List = NodeList<std::unique_ptr<std::string>>;

// Filled by push_back because the elements of an initializer list can only be copied, which a
// unique_ptr forbids.
List make(std::initializer_list<const char*> names) {
  List list;
  for (const char* n : names) list.push_back(std::make_unique<std::string>(n));
  return list;
}

// A null pointer shows as "_", which makes the slots added by resize() visible.
std::string joined(const List& list) {
  std::string out;
  for (const auto& e : list) out += e ? *e : std::string("_");
  return out;
}

TEST(NodeList, EditsKeepTheOrderOfWhatStays) {
  List list = make({"a", "b", "c", "d", "e", "f"});
  EXPECT_EQ(list.size(), 6u);
  list.erase(list.begin() + 1, list.begin() + 3);
  EXPECT_EQ(joined(list), "adef");
  // remove_if only moves the kept elements forward; the erase below drops the leftover tail.
  const auto odd = std::remove_if(list.begin(), list.end(),
                                  [](const auto& e) { return *e == "d" || *e == "f"; });
  list.erase(odd, list.end());
  EXPECT_EQ(joined(list), "ae");
  const std::size_t capacity = list.capacity();
  list.shrink_to_fit();
  EXPECT_LT(list.capacity(), capacity);
  EXPECT_EQ(joined(list), "ae");
  list.resize(4);
  EXPECT_EQ(joined(list), "ae__");
  std::sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return !x < !y; });
  EXPECT_EQ(list.size(), 4u);
  list.resize(1);
  EXPECT_EQ(joined(list), "a");
  List taken = std::move(list);
  EXPECT_TRUE(list.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(list.begin(), list.end());
  EXPECT_EQ(joined(taken), "a");
  // Once the list is empty, shrinking has to give up the whole allocation.
  taken.clear();
  taken.shrink_to_fit();
  EXPECT_EQ(taken.capacity(), 0u);
}

TEST(NodeList, CopiesAreDeepAndVectorsMoveIn) {
  NodeList<std::string> list(std::vector<std::string>{"x", "y"});
  NodeList<std::string> copy = list;
  copy[0] = "changed";
  EXPECT_EQ(list[0], "x");
  EXPECT_EQ(copy.back(), "y");
  std::vector<std::string> big(1000, "z");
  NodeList<std::string> moved(std::move(big));
  EXPECT_EQ(moved.size(), 1000u);
  EXPECT_EQ(std::count(moved.rbegin(), moved.rend(), "z"), 1000);
}

}  // namespace
}  // namespace vorn
