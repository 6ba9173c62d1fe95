#include "json_data/node_opening.hpp"

#include "json_data/syntax.hpp"

namespace vorn::json {

std::optional<NodeOpening> match_node_opening(std::string_view text) {
  constexpr std::string_view kName = "\"name\":\"";
  constexpr std::string_view kSize = "\",\"size\":";
  constexpr std::string_view kChildren = ",\"children\":[";
  if (!text.starts_with(kName)) return std::nullopt;
  std::size_t at = kName.size();
  const std::size_t name_length = plain_string_prefix(text.substr(at));
  const std::string_view name = text.substr(at, name_length);
  at += name_length;
  // The closing quote is the first byte of kSize: a name cut short by anything else fails.
  if (text.substr(at, kSize.size()) != kSize) return std::nullopt;
  at += kSize.size();
  // A size the long way reads as an unsigned integer: "0", or up to 19 digits without a
  // leading zero (at most 10^19 - 1, which fits). The comma that must follow rules out a
  // fraction, an exponent and a longer number.
  std::uint64_t size = 0;
  std::size_t digits = 0;
  if (at < text.size() && text[at] == '0') {
    digits = 1;
  } else {
    while (digits < 19 && at + digits < text.size() && text[at + digits] >= '0' &&
           text[at + digits] <= '9') {
      size = size * 10 + static_cast<std::uint64_t>(text[at + digits] - '0');
      ++digits;
    }
  }
  if (digits == 0) return std::nullopt;
  at += digits;
  if (text.substr(at, kChildren.size()) != kChildren) return std::nullopt;
  at += kChildren.size();
  return NodeOpening{.name = name, .size = size, .length = at};
}

}  // namespace vorn::json
