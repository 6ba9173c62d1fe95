#pragma once
// Summary<Size>: seven counts describing the recorded hardlinks.
#include <cstddef>
#include <cstdint>

#include "size.hpp"

namespace vorn {

template <Size S>
struct Summary {
  std::size_t inodes = 0;
  std::size_t exclusive_inodes = 0;
  std::uint64_t all_links = 0;
  std::size_t detected_links = 0;
  std::size_t exclusive_links = 0;
  S shared_size{};
  S exclusive_shared_size{};

  // All seven values are zero (left out of the JSON document).
  bool empty() const {
    return inodes == 0 && exclusive_inodes == 0 && all_links == 0 && detected_links == 0 &&
           exclusive_links == 0 && shared_size.get() == 0 && exclusive_shared_size.get() == 0;
  }
  friend bool operator==(const Summary&, const Summary&) = default;
};

}  // namespace vorn
