#pragma once
// A directory tree made for one test in a fresh temporary directory and removed afterwards,
// however deep it has grown and whatever permissions the test took away.
#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::test {

// A chain of nested directories, each the only directory in the one above.
struct ChainShape {
  std::size_t levels = 0;
  std::string name = "d";
  // Every level also holds a file "file" of 100 + (level % 5000) bytes.
  bool file_per_level = false;
};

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
  // Takes every permission away from the existing `relative`.
  void lock(std::string_view relative) const;
  // Creates the chain in the existing directory `relative` ("" for the root), each level
  // made and opened from the one above, so it may reach deeper than any path; returns a
  // descriptor of the deepest level, which the caller closes.
  int chain(std::string_view relative, const ChainShape& shape) const;

 private:
  std::string root_;
};

}  // namespace vorn::test
