#pragma once
// A small xorshift generator for randomized tree tests: the same sequence for a seed on
// every platform and standard library, which std::uniform_int_distribution does not promise.
#include <cstdint>

namespace vorn::test {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}

  // A value below `bound`, which must not be zero.
  std::uint64_t next(std::uint64_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_ % bound;
  }

 private:
  std::uint64_t state_;
};

}  // namespace vorn::test
