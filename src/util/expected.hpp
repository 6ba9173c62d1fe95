#pragma once
// The one place that names the implementation of fallible results.
#include <tl/expected.hpp>

#include <utility>

namespace vorn {

template <class T, class E>
using Expected = tl::expected<T, E>;

template <class E>
auto unexpected(E e) {
  return tl::make_unexpected(std::move(e));
}

}  // namespace vorn
