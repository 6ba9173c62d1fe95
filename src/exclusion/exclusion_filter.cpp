#include "exclusion/exclusion_filter.hpp"

#include "exclusion/path_patterns.hpp"

namespace vorn::exclusion {

namespace {

// The Cache Directory Tagging convention: the tag file begins with exactly this.
constexpr std::string_view kCacheSignature = "Signature: 8a477f597d28d172789f06886806bc55";

// Which tests a name goes through is fixed when the filter is made, not asked per name.
template <bool kHidden, bool kPaths>
class Filter final : public fs_scan::EntryFilter {
 public:
  Filter(const ExclusionRules& rules) : patterns_(rules.patterns), caches_(rules.caches) {}

  bool excludes_root(std::string_view root) const override { return patterns_.matches_path(root); }

  bool excludes(const fs_scan::ListedDirectory& directory, std::string_view name) const override {
    if constexpr (kHidden) {
      if (name.front() == '.') return true;
    }
    if constexpr (kPaths) {
      auto& states = directory.filter_state();
      if (states.empty()) {
        // The parent was listed first, and its states were made for the name of this one.
        if (const auto* parent = directory.parent_filter_state(); parent && !parent->empty()) {
          patterns_.enter_subdirectory(*parent, directory.name(), states);
        } else {
          patterns_.enter_directory(directory.path(), states);
        }
      }
      return patterns_.matches_entry(states, name);
    } else {
      return patterns_.matches_name(name);
    }
  }

  bool looks_into_directories() const override { return caches_; }

  bool excludes_subdirectory(const fs_scan::ListedSubdirectory& directory) const override {
    char start[kCacheSignature.size()];
    const long n = directory.read_file_start("CACHEDIR.TAG", start, sizeof start);
    return n > 0 && is_cache_tag(std::string_view(start, static_cast<std::size_t>(n)));
  }

 private:
  PathPatterns patterns_;
  bool caches_;
};

}  // namespace

bool is_cache_tag(std::string_view start) {
  return start.starts_with(kCacheSignature);
}

std::shared_ptr<const fs_scan::EntryFilter> make_exclusion_filter(const ExclusionRules& rules) {
  if (rules.patterns.empty() && !rules.caches && !rules.hidden) return nullptr;
  const bool paths = PathPatterns(rules.patterns).needs_paths();
  if (rules.hidden) {
    if (paths) return std::make_shared<Filter<true, true>>(rules);
    return std::make_shared<Filter<true, false>>(rules);
  }
  if (paths) return std::make_shared<Filter<false, true>>(rules);
  return std::make_shared<Filter<false, false>>(rules);
}

}  // namespace vorn::exclusion
