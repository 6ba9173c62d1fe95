#pragma once
// The limits that follow the sort: the nodes smaller than a size go, and then all but the N
// largest.
//
// The N largest are the N nodes of greatest size, a tie going to the node met first in
// preorder (the order of a top-down chart, which follows the sort). A node is never larger
// than its parent and comes after it, so they include every kept node's ancestors, and a
// node that is not kept takes its subtree with it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data_tree.hpp"
#include "data_tree/retain.hpp"

namespace vorn {

// Removes every node below `min_size` (the root stays).
template <class Name, Size S>
void par_cull_smaller_than(DataTree<Name, S>& tree, std::uint64_t min_size) {
  par_retain_with_depth(tree, 0, [min_size](const DataTree<Name, S>& child, std::uint64_t) {
    return child.size().get() >= min_size;
  });
}

// Keeps the `rows` largest nodes (rows ≥ 1; the root is the largest).
template <class Name, Size S>
void keep_largest(DataTree<Name, S>& tree, std::uint64_t rows) {
  using Tree = DataTree<Name, S>;
  // Every size, read with an explicit stack: a chain can be of any depth.
  std::vector<std::uint64_t> sizes;
  std::vector<const Tree*> pending{&tree};
  while (!pending.empty()) {
    const Tree* node = pending.back();
    pending.pop_back();
    sizes.push_back(node->size().get());
    for (const auto& child : node->children()) pending.push_back(&child);
  }
  if (sizes.size() <= rows) return;
  const auto nth = sizes.begin() + static_cast<std::ptrdiff_t>(rows - 1);
  std::nth_element(sizes.begin(), nth, sizes.end(), std::greater<>{});
  const std::uint64_t least = *nth;
  const auto larger = static_cast<std::uint64_t>(
      std::count_if(sizes.begin(), sizes.end(), [least](std::uint64_t s) { return s > least; }));
  std::uint64_t ties = rows - larger;  // nodes of the least kept size that stay, first first
  sizes = {};

  // Preorder: a node's children are decided one by one, each before the next one's subtree is
  // entered. A node that stays is entered; the children that go are removed when its own
  // children are all decided.
  struct Open {
    Tree* node;
    std::size_t next = 0;
    std::vector<bool> kept;
  };
  const auto stays = [&](const Tree& node) {
    if (node.size().get() > least) return true;
    if (node.size().get() < least || ties == 0) return false;
    --ties;
    return true;
  };
  (void)stays(tree);  // the root is always among them
  std::vector<Open> open;
  open.push_back({&tree, 0, std::vector<bool>(tree.children().size())});
  while (!open.empty()) {
    Open& top = open.back();
    auto& children = top.node->children_mut();
    if (top.next == children.size()) {
      const auto kept = std::move(top.kept);
      // Each child is tested in its own place, before any is moved over it.
      const auto end = std::remove_if(children.begin(), children.end(), [&](const Tree& c) {
        return !kept[static_cast<std::size_t>(&c - children.begin())];
      });
      children.erase(end, children.end());
      open.pop_back();
      continue;
    }
    const std::size_t k = top.next++;
    if (!stays(children[k])) continue;
    top.kept[k] = true;
    Tree* child = &children[k];
    open.push_back({child, 0, std::vector<bool>(child->children().size())});  // `top` may move
  }
}

}  // namespace vorn
