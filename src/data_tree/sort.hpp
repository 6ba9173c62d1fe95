#pragma once
// Sorting: orders every node's children in place, in parallel over the tree.
//
// The children's subtrees are sorted first, each in its own task; the node's own list is
// sorted afterwards by the worker that started them, with an unstable in-place sort.
// Nodes with one child need no sorting and are followed in a loop, so a long chain costs
// no stack.
#include <tbb/parallel_for_each.h>

#include <algorithm>
#include <compare>

#include "data_tree.hpp"

namespace vorn {

// Reorders every children list so that cmp(a, b) < 0 puts a before b. cmp returns an
// ordering (less, equal, greater) and is called concurrently from many workers.
template <class Name, Size S, class Compare>
void par_sort_by(DataTree<Name, S>& tree, const Compare& cmp) {
  DataTree<Name, S>* node = &tree;
  while (node->children().size() == 1) node = &node->children_mut().front();
  auto& children = node->children_mut();
  if (children.empty()) return;
  tbb::parallel_for_each(children.begin(), children.end(),
                         [&](DataTree<Name, S>& c) { par_sort_by(c, cmp); });
  std::sort(children.begin(), children.end(),
            [&](const DataTree<Name, S>& a, const DataTree<Name, S>& b) { return cmp(a, b) < 0; });
}

// The pipeline's order: larger sizes first, equal sizes compare equal, names not consulted.
struct LargerSizeFirst {
  template <class Name, Size S>
  std::strong_ordering operator()(const DataTree<Name, S>& a, const DataTree<Name, S>& b) const {
    return b.size() <=> a.size();
  }
};

}  // namespace vorn
