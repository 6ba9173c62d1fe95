#pragma once
// Retention: removes children in place, in parallel over the tree.
//
// A node first drops the children the predicate rejects (compacting its list in place, so
// the survivors keep their order and the dropped subtrees are freed right there), then
// hands each survivor to its own task. A parent's size never changes: the chart still
// shows a directory's full size when some of its children are hidden. A node with a
// single survivor is followed in a loop, so a long chain costs no stack.
#include <tbb/parallel_for_each.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "data_tree.hpp"

namespace vorn {

// Removes, at every level, each child for which pred(child, depth of its parent) is false;
// `depth` is this node's. pred is called concurrently from many workers.
template <class Name, Size S, class Pred>
void par_retain_with_depth(DataTree<Name, S>& tree, std::uint64_t depth, const Pred& pred) {
  DataTree<Name, S>* node = &tree;
  for (;;) {
    auto& children = node->children_mut();
    const auto kept = std::remove_if(children.begin(), children.end(),
                                     [&](const DataTree<Name, S>& c) { return !pred(c, depth); });
    children.erase(kept, children.end());
    if (children.empty()) return;
    if (children.size() == 1) {
      node = &children.front();
      ++depth;
      continue;
    }
    tbb::parallel_for_each(children.begin(), children.end(), [&](DataTree<Name, S>& c) {
      par_retain_with_depth(c, depth + 1, pred);
    });
    return;
  }
}

// The tree after par_retain_with_depth from depth 0 at the root.
template <class Name, Size S, class Pred>
DataTree<Name, S> into_par_retained(DataTree<Name, S> tree, const Pred& pred) {
  par_retain_with_depth(tree, 0, pred);
  return tree;
}

// Removes every node whose size is below min_ratio of the root's size (compared as 32-bit
// floats); a node exactly at the threshold stays.
template <class Name, Size S>
void par_cull_insignificant_data(DataTree<Name, S>& tree, float min_ratio) {
  const float threshold = min_ratio * tree.size().as_f32();
  par_retain_with_depth(tree, 0, [threshold](const DataTree<Name, S>& child, std::uint64_t) {
    return !(threshold > child.size().as_f32());
  });
}

}  // namespace vorn
