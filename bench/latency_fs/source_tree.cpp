/*
 * Keeps a table of counted nodes behind one mutex. `remember` finds or creates the node of an
 * entry and adds a lookup, and `forget` subtracts lookups and erases the node at zero. An id is
 * therefore good only from the first `remember` until its last lookup is given back.
 */
#include "source_tree.hpp"

#include <unistd.h>

#include <algorithm>

namespace vorn::latency_fs {

SourceTree::SourceTree(int root_fd) : root_fd_(root_fd) {}

SourceTree::~SourceTree() {
  ::close(root_fd_);
}

// The kernel sends only ids it holds, so the node cannot be dropped while this runs, and its
// path never changes: no lock.
const std::string& SourceTree::path_of(std::uint64_t id) const {
  if (id == root_id) return root_.path;
  return reinterpret_cast<const Node*>(id)->path;
}

std::string SourceTree::child_path(std::uint64_t parent, std::string_view name) const {
  // The root's own path is ".", so joining would give "./a" where the bare name "a" will do.
  if (parent == root_id) return std::string(name);
  const std::string& dir = path_of(parent);
  std::string path;
  path.reserve(dir.size() + 1 + name.size());
  path.append(dir).append(1, '/').append(name);
  return path;
}

std::uint64_t SourceTree::remember(const std::string& path, const struct stat& st) {
  const Key key{.dev = st.st_dev, .ino = st.st_ino};
  std::lock_guard lock(mutex_);
  // A new key gets a null pointer here. The map owns nodes through pointers, so a rehash leaves
  // their addresses, and thus the ids, unchanged.
  auto& node = nodes_[key];
  if (!node) node = std::make_unique<Node>(Node{.path = path, .key = key});
  ++node->lookups;
  return reinterpret_cast<std::uint64_t>(node.get());
}

void SourceTree::forget(std::uint64_t id, std::uint64_t lookups) {
  if (id == root_id) return;
  auto* node = reinterpret_cast<Node*>(id);
  std::lock_guard lock(mutex_);
  // The count is unsigned: giving back 5 of 3 lookups must end at 0, not wrap round.
  node->lookups -= std::min(lookups, node->lookups);
  if (node->lookups == 0) nodes_.erase(node->key);
}

std::size_t SourceTree::size() const {
  std::lock_guard lock(mutex_);
  return nodes_.size();
}

}  // namespace vorn::latency_fs
