#pragma once
// How a name from the disk is written into the page: as valid UTF-8 whatever its bytes, with
// nothing in it that could act on the page or on the text around it, and escaped for the place
// it lands in (the page's markup, or a string of its data).
#include <string>
#include <string_view>

namespace vorn::html {

// The text a name is shown with: invalid bytes as U+FFFD, control characters and the
// bidirectional embeddings, overrides and isolates as escapes (\n, \u{202e}), so that a name
// can neither break a line nor reorder what is shown around it.
std::string shown_name(std::string_view bytes);

// Appends `text` (valid UTF-8) for the page's markup, in element content or a quoted
// attribute value: '&', '<', '>', '"' and '\'' as character references.
void append_markup(std::string& out, std::string_view text);

// Appends `text` as a JSON string that may stand inside the page's data script element.
void append_script_string(std::string& out, std::string_view text);

}  // namespace vorn::html
