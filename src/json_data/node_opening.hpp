#pragma once
// The opening of a tree node as the writer writes it, recognised whole.
//
// A document of a million nodes is a million times `{"name":"…","size":…,"children":[` and
// `]}`, and taking that key by key, through the tables, was most of its reading (0.3 to 0.45 s
// for the 50 MB document of the 1M-entry tree). The reader takes such an opening in one step
// when it lies whole in its input window and is exactly what the key-by-key reading would
// accept with the same result: the three keys in the written order, no whitespace, a name
// without escapes, control characters or malformed UTF-8, a size of plain digits that fits.
// Anything else, a fault included, is read the long way from the same byte.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn::json {

struct NodeOpening {
  std::string_view name;  // a view into the matched text
  std::uint64_t size;
  std::size_t length;  // bytes matched, up to the children's bracket
};

// Matches `"name":"…","size":…,"children":[` at the start of `text` (what follows a node's
// opening brace); nothing when the text is anything else or ends too early.
std::optional<NodeOpening> match_node_opening(std::string_view text);

}  // namespace vorn::json
