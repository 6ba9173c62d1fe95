#pragma once
// LinkPathList: the paths under which one inode was met, in the order they were added.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vorn {

class LinkPathList {
 public:
  LinkPathList() = default;
  // A list holding one path.
  explicit LinkPathList(std::string path) { paths_.push_back(std::move(path)); }

  // Appends a path; repeats are kept, the list refuses nothing.
  void add(std::string path) { paths_.push_back(std::move(path)); }

  // Number of paths, repeats counted.
  std::size_t size() const { return paths_.size(); }
  bool empty() const { return paths_.empty(); }
  const std::string& operator[](std::size_t i) const { return paths_[i]; }
  auto begin() const { return paths_.begin(); }
  auto end() const { return paths_.end(); }

  // The paths in insertion order; raw bytes, not necessarily UTF-8.
  const std::vector<std::string>& paths() const { return paths_; }
  std::vector<std::string> into_paths() && { return std::move(paths_); }

  friend bool operator==(const LinkPathList&, const LinkPathList&) = default;

 private:
  std::vector<std::string> paths_;
};

}  // namespace vorn
