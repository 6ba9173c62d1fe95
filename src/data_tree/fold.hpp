#pragma once
// par_fold: one value made of every node of a tree (the widest text, a node count), in
// parallel.
//
// Each branching node hands its children to a parallel reduction; a node with a single child
// is followed in a loop, so a chain of any length costs no stack. A depth limit cuts the walk
// short where no deeper node can matter (the chart's tree column ends at a depth its width
// sets), and the nodes below it are never touched.
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <cstddef>
#include <cstdint>
#include <limits>

#include "data_tree.hpp"

namespace vorn {

namespace fold_detail {

template <class Tree, class T, class F, class Combine>
T fold_below(const Tree& start, std::size_t depth, std::size_t max_depth, const T& identity,
             const F& f, const Combine& combine) {
  const Tree* node = &start;
  T value = f(*node, depth);
  while (node->children().size() == 1 && depth < max_depth) {
    node = &node->children().front();
    ++depth;
    value = combine(value, f(*node, depth));
  }
  const auto& children = node->children();
  if (children.empty() || depth >= max_depth) return value;
  const T below = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, children.size()), identity,
      [&](const tbb::blocked_range<std::size_t>& range, T part) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
          part = combine(part, fold_below(children[i], depth + 1, max_depth, identity, f, combine));
        }
        return part;
      },
      combine);
  return combine(value, below);
}

}  // namespace fold_detail

// combine(…, f(node, depth)) over every node down to max_depth (the root's depth is 0), with
// `identity` as the empty value. combine must be associative and commutative, and f and
// combine are called concurrently from many workers.
template <class Name, Size S, class T, class F, class Combine>
T par_fold(const DataTree<Name, S>& tree, const T& identity, const F& f, const Combine& combine,
           std::size_t max_depth = std::numeric_limits<std::size_t>::max()) {
  return fold_detail::fold_below(tree, 0, max_depth, identity, f, combine);
}

}  // namespace vorn
