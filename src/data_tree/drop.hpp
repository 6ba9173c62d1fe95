#pragma once
// par_drop: frees a tree on the worker pool.
//
// A whole tree is a million blocks or more (the children lists, the longer names), and one
// thread freeing them all was a fifth of a whole-tree document run on the 1M-entry tree
// (about 70 ms of 0.35 s, after the document was written). Here every branching node's
// children are freed by parallel tasks, bottom-up; single-child chains are left to the
// node's own destructor, which takes them apart in a loop, so no task recurses down a chain.
#include <tbb/parallel_for_each.h>

#include <utility>

#include "data_tree.hpp"

namespace vorn {

namespace drop_detail {

template <class Name, Size S>
void free_below(DataTree<Name, S>& node) {
  auto& children = node.children_mut();
  if (children.size() < 2) return;
  tbb::parallel_for_each(children.begin(), children.end(),
                         [](DataTree<Name, S>& child) { free_below(child); });
  children = {};
}

}  // namespace drop_detail

// Frees the tree; the same as letting it go out of scope, only faster.
template <class Name, Size S>
void par_drop(DataTree<Name, S> tree) {
  drop_detail::free_below(tree);
}

}  // namespace vorn
