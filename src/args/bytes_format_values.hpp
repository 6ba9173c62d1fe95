/*
 * Constant table tying each listed byte-count format to its option spellings and help sentence.
 */
#pragma once
// --bytes-format: the command-line names of the byte-count formats.
#include <array>

#include "args/possible_value.hpp"
#include "util/bytes_format.hpp"

namespace vorn {

// The size is explicit: a fourth row without raising 3 fails to compile, while raising it alone
// leaves a value-initialized last entry.
inline constexpr std::array<PossibleValue<BytesFormat>, 3> kBytesFormatValues{{
    {BytesFormat::PlainNumber, "plain", "1", "Display plain number of bytes without units"},
    {BytesFormat::MetricUnits, "metric", "1000",
     "Use metric scale, i.e. 1K = 1000B, 1M = 1000K, and so on"},
    {BytesFormat::BinaryUnits, "binary", "1024",
     "Use binary scale, i.e. 1K = 1024B, 1M = 1024K, and so on"},
}};

}  // namespace vorn
