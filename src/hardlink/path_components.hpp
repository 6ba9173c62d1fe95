#pragma once
// Component-wise path prefixes, without allocating.
//
// Paths are compared as sequences of components, as a POSIX path parser
// reads them: repeated slashes collapse, a trailing slash is ignored, "."
// components are dropped except a leading one, and a leading slash is a
// component of its own. So "a//b/./c/" is a, b, c, "./a" is ., a, "/a" is
// /, a, and "/data/ab" does not start with "/data/a".
#include <optional>
#include <string_view>

namespace vorn {

// The rest of `path` after the components of `prefix`, when prefix's components are path's
// first components; otherwise nothing. The rest is a view into `path`, starting at its next
// component (empty when nothing follows); an empty prefix gives `path` unchanged.
std::optional<std::string_view> strip_path_prefix(std::string_view path, std::string_view prefix);

// A prefix to take off many paths, looked at once.
class PathPrefix {
 public:
  explicit PathPrefix(std::string_view prefix);
  // strip_path_prefix(path, prefix).
  std::optional<std::string_view> strip(std::string_view path) const;

 private:
  std::string_view prefix_;
  bool plain_;
};

// The first component of `path` as the rules above read it ("/" for an absolute path, "." for
// "./a"), empty when it has none.
std::string_view first_path_component(std::string_view path);

// Whether prefix's components are path's first components.
inline bool path_starts_with(std::string_view path, std::string_view prefix) {
  return strip_path_prefix(path, prefix).has_value();
}

}  // namespace vorn
