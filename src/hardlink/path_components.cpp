#include "hardlink/path_components.hpp"

#include <cstddef>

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

}  // namespace

std::string_view first_path_component(std::string_view path) {
  Components c(path);
  return c.next().value_or(std::string_view());
}

std::optional<std::string_view> strip_path_prefix(std::string_view path, std::string_view prefix) {
  Components p(path);
  Components q(prefix);
  for (;;) {
    const auto want = q.next();
    if (!want) return p.rest();
    const auto have = p.next();
    if (!have || *have != *want) return std::nullopt;
  }
}

}  // namespace vorn
