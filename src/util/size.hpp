#pragma once
// The three size quantities, Bytes, Blocks and Items, and the Size concept that all
// size-handling code is written against. Arithmetic wraps modulo 2^64 on
// purpose: a parallel sum then gives the same total however it is split.
#include <compare>
#include <concepts>
#include <cstdint>
#include <string>

namespace vorn {

template <class Derived>
struct SizeBase {
  std::uint64_t value = 0;

  constexpr SizeBase() = default;
  constexpr explicit SizeBase(std::uint64_t v) : value(v) {}

  // The wrapped integer, unchanged.
  constexpr std::uint64_t get() const { return value; }
  // Nearest single-precision float, as the ratio test compares.
  constexpr float as_f32() const { return static_cast<float>(value); }

  friend constexpr Derived operator+(Derived a, Derived b) { return Derived{a.value + b.value}; }
  friend constexpr Derived operator-(Derived a, Derived b) { return Derived{a.value - b.value}; }
  friend constexpr Derived& operator+=(Derived& a, Derived b) {
    a.value += b.value;
    return a;
  }
  friend constexpr Derived& operator-=(Derived& a, Derived b) {
    a.value -= b.value;
    return a;
  }
  friend constexpr bool operator==(Derived a, Derived b) { return a.value == b.value; }
  friend constexpr std::strong_ordering operator<=>(Derived a, Derived b) {
    return a.value <=> b.value;
  }
};

// Plain-number marker: Blocks are never scaled, whatever the chosen bytes format.
struct PlainFormat {};
enum class BytesFormat;

// A number of bytes (apparent size, or allocated blocks times 512).
struct Bytes : SizeBase<Bytes> {
  using SizeBase::SizeBase;
  using Format = BytesFormat;
  static constexpr const char* kDebugName = "Bytes";
};

// A number of 512-byte blocks as the file system reports them.
struct Blocks : SizeBase<Blocks> {
  using SizeBase::SizeBase;
  using Format = PlainFormat;
  static constexpr const char* kDebugName = "Blocks";
};

// A number of entries: a file is one, a directory one plus what it holds. Charted with the
// chosen bytes format, as a count ("1.2K" for 1,200 entries).
struct Items : SizeBase<Items> {
  using SizeBase::SizeBase;
  using Format = BytesFormat;
  static constexpr const char* kDebugName = "Items";
};

template <class S>
concept Size = std::same_as<S, Bytes> || std::same_as<S, Blocks> || std::same_as<S, Items>;

// Decimal digits with no grouping, sign or unit (progress line, JSON).
template <Size S>
std::string plain_text(S s) {
  return std::to_string(s.get());
}

// "Bytes(4096)" / "Blocks(8)" / "Items(3)", as the tree-conversion error shows it.
template <Size S>
std::string debug_text(S s) {
  return std::string(S::kDebugName) + "(" + std::to_string(s.get()) + ")";
}

}  // namespace vorn
