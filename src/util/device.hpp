#pragma once
#include <cstdint>

namespace vorn {

// The device a file lives on, as its status reports it (st_dev widened to 64 bits).
using DeviceNumber = std::uint64_t;

}  // namespace vorn
