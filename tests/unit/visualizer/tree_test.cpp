#include "visualizer/tree.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

TEST(TreeSkeletalComponent, EightConnectors) {
  using P = SiblingPosition;
  using D = Direction;
  struct Case {
    P position;
    D direction;
    bool has_children;
    const char* text;
  };
  const Case cases[] = {
      {P::NotLast, D::BottomUp, false, "├──"}, {P::NotLast, D::BottomUp, true, "├─┴"},
      {P::NotLast, D::TopDown, false, "├──"},  {P::NotLast, D::TopDown, true, "├─┬"},
      {P::Last, D::BottomUp, false, "┌──"},    {P::Last, D::BottomUp, true, "┌─┴"},
      {P::Last, D::TopDown, false, "└──"},     {P::Last, D::TopDown, true, "└─┬"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TreeSkeletalComponent({c.position, c.direction, c.has_children}).text(), c.text);
  }
}

TEST(FitName, CutsToTheWidthOrFailsLeavingTheNameUnchanged) {
  struct Case {
    const char* name;
    std::size_t ancestors, max_width;
    bool fits;
    const char* fitted;
  };
  const Case cases[] = {
      {"abc", 2, 10, true, "abc"},               // 2 * 2 + 3 + 3 columns: fits as it is
      {"abc", 2, 9, false, "abc"},               // too wide, and no room for a cut name
      {"abcdef", 2, 12, true, "ab..."},          // cut to 2 columns and "..."
      {"abcdef", 5, 12, false, "abcdef"},        // the skeleton alone is 13 columns
      {"日本語テキスト", 1, 11, true, "日..."},  // a double-width character is not split
  };
  for (const auto& c : cases) {
    std::string name = c.name;
    EXPECT_EQ(fit_name(name, c.ancestors, c.max_width), c.fits) << c.name << " in " << c.max_width;
    EXPECT_EQ(name, c.fitted) << c.name << " in " << c.max_width;
  }
}

}  // namespace
}  // namespace vorn
