/*
 * Turns the text of a size into a number in two steps. parse_size_text checks the syntax and keeps
 * the number as an integer with a count of its fraction digits, so "1.5G" becomes 15, 1 and
 * exponent 3, with no floating point. size_threshold then applies the quantity and the chart's
 * format, which the text alone cannot settle, in 128-bit arithmetic.
 */
#include "args/size_threshold.hpp"

#include <limits>

namespace vorn {
namespace {

__extension__ typedef unsigned __int128 Wide;

// A letter's position plus one is its exponent: G is at index 2, so 3.
constexpr std::string_view kLetters = "KMGTP";

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

Expected<SizeText, std::string> parse_size_text(std::string_view text) {
  SizeText out;
  std::size_t i = 0;
  bool point = false;
  std::size_t digits = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // A second point ends the number and is then refused as a unit.
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!is_digit(c)) break;
    // Leaves room for any next digit, so the step below cannot wrap.
    if (out.digits > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) {
      return unexpected(std::string("number too large"));
    }
    out.digits = out.digits * 10 + static_cast<std::uint64_t>(c - '0');
    ++digits;
    if (point) ++out.fraction;
  }
  // ".5" passes; "." and "1." do not.
  if (digits == 0 || (point && out.fraction == 0)) {
    return unexpected(std::string("expected a number such as 4096, 10M or 1.5G"));
  }
  std::string_view unit = text.substr(i);
  if (!unit.empty()) {
    const auto letter = kLetters.find(upper(unit.front()));
    if (letter != std::string_view::npos) {
      out.exponent = static_cast<unsigned>(letter) + 1;
      unit.remove_prefix(1);
      if (unit == "B" || unit == "b") {
        out.scale = SizeText::Scale::Metric;
      } else if (unit == "i" || unit == "iB" || unit == "ib") {
        out.scale = SizeText::Scale::Binary;
      } else if (!unit.empty()) {
        return unexpected("unknown unit '" + std::string(text.substr(i)) + "'");
      }
    } else if (unit != "B" && unit != "b") {
      return unexpected("unknown unit '" + std::string(unit) + "': the units are K, M, G, T and P");
    }
  }
  return out;
}

Expected<std::uint64_t, std::string> size_threshold(const SizeText& text, Quantity quantity,
                                                    BytesFormat format) {
  const bool counts = quantity == Quantity::BlockCount || quantity == Quantity::ItemCount;
  // Even "1.0" is refused for a count, since its fraction is 1.
  if (counts && (text.exponent != 0 || text.fraction != 0)) {
    return unexpected(std::string(quantity == Quantity::BlockCount
                                      ? "a count of blocks is a plain number"
                                      : "a count of items is a plain number"));
  }
  // "10M" is 10485760 under BinaryUnits and 10000000 otherwise; "10MB" and "10MiB" ignore the
  // format.
  const bool binary = text.scale == SizeText::Scale::Binary ||
                      (text.scale == SizeText::Scale::Chart && format == BytesFormat::BinaryUnits);
  Wide unit = 1;
  for (unsigned e = 0; e < text.exponent; ++e) unit *= binary ? 1024 : 1000;
  Wide divisor = 1;
  for (unsigned f = 0; f < text.fraction; ++f) divisor *= 10;
  // At most 20 digits times 1024^5: well inside 128 bits.
  const Wide product = static_cast<Wide>(text.digits) * unit;
  // Rounds up: "1.0001K" in metric is 10001000 / 10000, which leaves a remainder and gives 1001.
  const Wide size = product / divisor + (product % divisor != 0 ? 1 : 0);
  if (size > std::numeric_limits<std::uint64_t>::max()) {
    return unexpected(std::string("number too large"));
  }
  return static_cast<std::uint64_t>(size);
}

}  // namespace vorn
