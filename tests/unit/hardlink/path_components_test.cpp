/*
 * Tables of paths that pin down how a prefix is stripped and which component comes first. Repeated
 * slashes, trailing slashes and inner "." components do not affect a match, whereas a leading "/"
 * or "." counts as a component, and ".." is never resolved.
 */
#include "hardlink/path_components.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>

namespace vorn {

TEST(PathComponents, StripsWholeComponentsOnly) {
  struct Case {
    std::string_view path;
    std::string_view prefix;
    // No value means the prefix does not match; an empty view means it matched and used up the
    // whole path.
    std::optional<std::string_view> rest;
  };
  const Case cases[] = {
      {"r/a/x", "r", "a/x"},
      {"r/a/x", "r/a", "x"},
      {"r/a/x", "r/a/x", ""},
      {"r/a/x", "r/a/x/", ""},
      {"/data/ab", "/data/a", std::nullopt},
      {"/data/a", "/data/ab", std::nullopt},
      {"data/a", "/data", std::nullopt},
      {"/data/a", "data", std::nullopt},
      {"//data///a//b", "/data/a", "b"},
      {"r/./a/./x", "r", "a/./x"},
      {"r/./a/x", "r/.", "a/x"},
      {"./a/x", ".", "a/x"},
      {"./a/x", "./", "a/x"},
      {"./a/x", "a", std::nullopt},
      {"a/x", ".", std::nullopt},
      {"../a", "..", "a"},
      {"r/..hidden/x", "r", "..hidden/x"},
      {"r/.hidden", "r", ".hidden"},
      {"/", "/", ""},
      {"/a", "/", "a"},
      {"a", "", "a"},
      {"/a", "", "/a"},
      {"./a", "", "./a"},
      {"", "", ""},
      {"", "a", std::nullopt},
      // Prefixes written the one way are matched by their bytes; the rest as above.
      {"r/a", "r/a", ""},
      {"r/a/", "r/a", ""},
      {"r//./a", "r", "a"},
      {"r/ab", "r/a", std::nullopt},
      {"./r/a", "r", std::nullopt},
      {"//r/a", "/r", "a"},
      {"/r", "/", "r"},
      {"r/a/x", "r/", "a/x"},
      {"r/a/x", "r//a", "x"},
      {"r/a/x", "r/./a", "x"},
      {"r/a/x", "r/a/.", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip_path_prefix(c.path, c.prefix), c.rest)
        << "path '" << c.path << "' prefix '" << c.prefix << "'";
  }
}

TEST(PathComponents, FirstComponent) {
  // Leading slashes, however many, form the single component "/". Only an empty path has an empty
  // first component.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a/b", "a"},   {"a", "a"},   {"a//b", "a"}, {"/a", "/"},
      {"//a", "/"},   {"./a", "."}, {".", "."},    {".hidden/x", ".hidden"},
      {"../a", ".."}, {"", ""},     {"/", "/"},    {"./", "."},
  };
  for (const auto& [path, first] : cases) EXPECT_EQ(first_path_component(path), first) << path;
}

TEST(PathComponents, RestIsAViewIntoThePath) {
  const std::string_view path = "r//a/x";
  const auto rest = strip_path_prefix(path, "r");
  ASSERT_TRUE(rest);
  // The prefix "r" and both slashes take three bytes. Equal pointers show that nothing was copied,
  // so the result lives only as long as the path's bytes.
  EXPECT_EQ(rest->data(), path.data() + 3);
}

}  // namespace vorn
