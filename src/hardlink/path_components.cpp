#include "hardlink/path_components.hpp"

#include <cstddef>
#include <cstring>

namespace vorn {

namespace {

// Walks one path component by component.
class Components {
 public:
  explicit Components(std::string_view path) : path_(path) {}

  // The next component, or nothing at the end.
  std::optional<std::string_view> next() {
    if (pos_ == 0 && !path_.empty()) {
      if (path_[0] == '/') {
        pos_ = 1;
        return path_.substr(0, 1);
      }
      if (path_ == "." || path_.substr(0, 2) == "./") {
        pos_ = 1;
        return path_.substr(0, 1);
      }
    }
    skip_to_component();
    if (pos_ >= path_.size()) return std::nullopt;
    const std::size_t start = pos_;
    while (pos_ < path_.size() && path_[pos_] != '/') ++pos_;
    return path_.substr(start, pos_ - start);
  }

  // The path from the component after its first `n` bytes on (empty at the end); `n` ends a
  // component.
  std::string_view rest_from(std::size_t n) {
    pos_ = n;
    skip_to_component();
    return path_.substr(pos_);
  }

  // The path from its next component on (empty at the end).
  std::string_view rest() {
    if (pos_ == 0) return path_;
    skip_to_component();
    return path_.substr(pos_);
  }

 private:
  // Moves past slashes and "." components to the start of the next real component.
  void skip_to_component() {
    for (;;) {
      while (pos_ < path_.size() && path_[pos_] == '/') ++pos_;
      const bool dot = pos_ < path_.size() && path_[pos_] == '.' &&
                       (pos_ + 1 == path_.size() || path_[pos_ + 1] == '/');
      if (!dot) return;
      ++pos_;
    }
  }

  std::string_view path_;
  std::size_t pos_ = 0;
};

// A path written the one way: no empty or "." component and no slash at the end (the root
// "/" aside). Such a prefix is matched by its bytes: a path that begins with them at a
// component's end has exactly its components first. The record's paths are the scan's
// own joins of such names, so most are taken that way; any other is read component by
// component.
bool plain_path(std::string_view path) {
  if (path.empty()) return false;
  if (path == "/") return true;
  if (path.back() == '/' || path == "." || path.starts_with("./") || path.ends_with("/.")) {
    return false;
  }
  return path.find("//") == std::string_view::npos && path.find("/./") == std::string_view::npos;
}

std::optional<std::string_view> strip_component_by_component(std::string_view path,
                                                             std::string_view prefix) {
  Components p(path);
  Components q(prefix);
  for (;;) {
    const auto want = q.next();
    if (!want) return p.rest();
    const auto have = p.next();
    if (!have || *have != *want) return std::nullopt;
  }
}

}  // namespace

std::string_view first_path_component(std::string_view path) {
  // A path that starts with a name other than "." ends its first component at a slash.
  if (!path.empty() && path[0] != '/' && path[0] != '.') {
    const void* slash = std::memchr(path.data(), '/', path.size());
    if (slash == nullptr) return path;
    return path.substr(0, static_cast<std::size_t>(static_cast<const char*>(slash) - path.data()));
  }
  Components c(path);
  return c.next().value_or(std::string_view());
}

PathPrefix::PathPrefix(std::string_view prefix) : prefix_(prefix), plain_(plain_path(prefix)) {}

std::optional<std::string_view> PathPrefix::strip(std::string_view path) const {
  if (plain_ && path.starts_with(prefix_) &&
      (path.size() == prefix_.size() || path[prefix_.size()] == '/' || prefix_ == "/")) {
    Components rest(path);
    return rest.rest_from(prefix_.size());
  }
  return strip_component_by_component(path, prefix_);
}

std::optional<std::string_view> strip_path_prefix(std::string_view path, std::string_view prefix) {
  return PathPrefix(prefix).strip(path);
}

}  // namespace vorn
