#pragma once
// A directory tree made for one test in a fresh temporary directory and removed afterwards.
#include <string>
#include <string_view>
#include <vector>

namespace vorn::testing {

class TempTree {
 public:
  // Made in the system's temporary directory, or in `base` when it is given.
  explicit TempTree(const std::string& base = "");
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The absolute path of the tree's root directory.
  const std::string& root() const { return root_; }
  // root() + "/" + relative.
  std::string path(std::string_view relative) const;

  // Creates a directory (and its parents).
  void dir(std::string_view relative) const;
  // Creates a file holding `length` bytes of data (parents created).
  void file(std::string_view relative, std::size_t length) const;
  // Creates a file of `length` bytes with no blocks allocated.
  void sparse(std::string_view relative, std::size_t length) const;
  // Creates a symbolic link at `relative` pointing to `target` (taken as written).
  void symlink(std::string_view target, std::string_view relative) const;
  // Creates a hard link at `relative` to the existing `existing`.
  void hardlink(std::string_view existing, std::string_view relative) const;
  // Creates `levels` nested directories named "d" in the existing directory `relative`,
  // deeper than any path can reach, and returns a descriptor of the deepest one (the
  // caller closes it). The destructor takes the chain apart.
  int chain(std::string_view relative, int levels);

 private:
  std::string root_;
  std::vector<std::string> chains_;
};

}  // namespace vorn::testing
