#pragma once
// --min-size: a size written as the chart writes sizes ("10M", "1.5G", "4096").
#include <cstdint>
#include <string>
#include <string_view>

#include "args/quantity.hpp"
#include "util/bytes_format.hpp"
#include "util/expected.hpp"

namespace vorn {

// The text of a size, checked: digits with an optional fraction, then an optional unit letter
// (K, M, G, T, P, either case) that may be followed by "B" (metric) or "iB"/"i" (binary), or
// a bare "B" for bytes.
struct SizeText {
  std::uint64_t digits = 0;  // the number with its fraction's digits, without the point
  unsigned fraction = 0;     // how many of them follow the point
  unsigned exponent = 0;     // 0 for none, 1 for K ... 5 for P
  enum class Scale { Chart, Metric, Binary } scale = Scale::Chart;
};

// Checks the syntax; the message says what is wrong.
Expected<SizeText, std::string> parse_size_text(std::string_view text);

// The size in the quantity's unit, at least what the text says (a fraction of a unit rounds
// up): bytes for apparent and block sizes, a letter alone meaning what the chart writes in
// `format` (1024 for binary, 1000 otherwise); a plain number of blocks or items for the counts.
Expected<std::uint64_t, std::string> size_threshold(const SizeText& text, Quantity quantity,
                                                    BytesFormat format);

}  // namespace vorn
