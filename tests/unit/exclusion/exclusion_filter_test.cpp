/*
 * Checks when a filter is made at all, and which file beginnings mark a cache directory.
 */
#include "exclusion/exclusion_filter.hpp"

#include <gtest/gtest.h>

namespace vorn::exclusion {
namespace {

// Without rules the result is a null pointer, which callers must allow for. Any one of the three
// rules is enough to get a filter.
TEST(ExclusionFilter, NoRuleNoFilter) {
  EXPECT_EQ(make_exclusion_filter({}), nullptr);
  EXPECT_NE(make_exclusion_filter({.hidden = true}), nullptr);
  EXPECT_NE(make_exclusion_filter({.caches = true}), nullptr);
  EXPECT_NE(make_exclusion_filter({.patterns = {"x"}}), nullptr);
}

TEST(ExclusionFilter, OnlyTheExactSignatureMarksACache) {
  // Text after the signature is allowed, but a missing digit, another letter case or a leading
  // space is not.
  const std::pair<std::string_view, bool> cases[] = {
      {"Signature: 8a477f597d28d172789f06886806bc55", true},
      {"Signature: 8a477f597d28d172789f06886806bc55\n# This file is a cache directory tag.", true},
      {"Signature: 8a477f597d28d172789f06886806bc5", false},
      {"signature: 8a477f597d28d172789f06886806bc55", false},
      {" Signature: 8a477f597d28d172789f06886806bc55", false},
      {"Signature: 8A477F597D28D172789F06886806BC55", false},
      {"", false},
  };
  for (const auto& [start, cache] : cases) EXPECT_EQ(is_cache_tag(start), cache) << start;
}

}  // namespace
}  // namespace vorn::exclusion
