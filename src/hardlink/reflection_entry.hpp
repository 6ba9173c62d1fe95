#pragma once
// One hardlinked inode as the JSON document stores it under "details".
#include <cstdint>
#include <string>
#include <vector>

#include "util/device.hpp"
#include "util/size.hpp"

namespace vorn {

template <Size S>
struct ReflectionEntry {
  std::uint64_t ino = 0;
  DeviceNumber dev = 0;
  S size{};
  std::uint64_t links = 0;
  // Distinct paths (repeats collapsed), in no fixed order; raw bytes, not necessarily UTF-8.
  std::vector<std::string> paths;
  friend bool operator==(const ReflectionEntry&, const ReflectionEntry&) = default;
};

}  // namespace vorn
