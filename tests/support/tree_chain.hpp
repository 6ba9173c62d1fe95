#pragma once
// Trees as deep as a chain of directories on disk can be, for the tests of the passes that
// must never recurse along one.
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "data_tree.hpp"

namespace vorn::test {

// `bottom` below `levels` directories named `name`, each of own size `own`, built in a loop.
template <class Name, Size S>
DataTree<Name, S> chain_above(DataTree<Name, S> bottom, std::size_t levels,
                              const std::type_identity_t<Name>& name, std::type_identity_t<S> own) {
  for (std::size_t i = 0; i < levels; ++i) {
    std::vector<DataTree<Name, S>> children;
    children.push_back(std::move(bottom));
    bottom = DataTree<Name, S>::dir(name, own, std::move(children));
  }
  return bottom;
}

}  // namespace vorn::test
