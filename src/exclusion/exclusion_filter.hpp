#pragma once
// The entry filter of the exclusion options: patterns matched as du matches them, names
// that begin with a dot, and directories tagged as caches.
#include <memory>
#include <string>
#include <vector>

#include "fs_tree_builder/entry_filter.hpp"

namespace vorn::exclusion {

// What a scan leaves out.
struct ExclusionRules {
  // Shell wildcard patterns (exclusion/path_patterns.hpp); a path argument may match too.
  std::vector<std::string> patterns;
  // Directories holding a CACHEDIR.TAG file that begins with the cache signature; path
  // arguments are never left out for it.
  bool caches = false;
  // Entries below the path arguments whose name begins with a dot.
  bool hidden = false;
};

// The filter of the rules, or null when they leave nothing out.
std::shared_ptr<const fs_scan::EntryFilter> make_exclusion_filter(const ExclusionRules& rules);

// Whether the start of a CACHEDIR.TAG file marks its directory as a cache.
bool is_cache_tag(std::string_view start);

}  // namespace vorn::exclusion
