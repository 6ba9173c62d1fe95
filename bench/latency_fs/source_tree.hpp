#pragma once
// The served directory and the nodes of it that the kernel holds.
//
// A node is known by the path from the source's root, and every operation reaches the
// source through that path relative to one descriptor of the root (`fstatat(root, "a/b",
// AT_SYMLINK_NOFOLLOW)`), so the daemon holds one descriptor however many nodes the kernel
// keeps. The cost is a path walk in the source per request, a few microseconds beside the
// modelled latency, and paths longer than PATH_MAX fail with ENAMETOOLONG; a benchmark tree
// never comes near that.
//
// Nodes are keyed by the source's (device, inode), so the hardlinks of one file are one
// node, as the kernel expects; a node keeps the first path it was found by, which is as
// good as any while the source does not change. The kernel counts its lookups of a node
// and gives them back with forget; a node with none left is dropped. Node ids are the
// nodes' addresses, the root's id is 1.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorn::latency_fs {

class SourceTree {
 public:
  static constexpr std::uint64_t root_id = 1;

  // Serves the directory open at `root_fd`, which the tree closes.
  explicit SourceTree(int root_fd);
  ~SourceTree();
  SourceTree(const SourceTree&) = delete;
  SourceTree& operator=(const SourceTree&) = delete;

  int root_fd() const { return root_fd_; }
  // The path of a node the kernel holds, relative to the root ("." for the root).
  const std::string& path_of(std::uint64_t id) const;
  // The path of the entry `name` in the directory node `parent`.
  std::string child_path(std::uint64_t parent, std::string_view name) const;
  // The node of the entry at `path` whose lstat is `st`, with one more lookup counted.
  std::uint64_t remember(const std::string& path, const struct stat& st);
  // Gives back `lookups` of the node's lookups.
  void forget(std::uint64_t id, std::uint64_t lookups);
  // How many nodes (besides the root) are held.
  std::size_t size() const;

 private:
  struct Key {
    dev_t dev;
    ino_t ino;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(k.ino) * 0x9e3779b97f4a7c15u ^
                                        static_cast<std::uint64_t>(k.dev));
    }
  };
  struct Node {
    std::string path;
    Key key{};
    std::uint64_t lookups = 0;
  };

  int root_fd_;
  Node root_{.path = "."};
  mutable std::mutex mutex_;
  std::unordered_map<Key, std::unique_ptr<Node>, KeyHash> nodes_;
};

}  // namespace vorn::latency_fs
