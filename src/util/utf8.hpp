#pragma once
// UTF-8 checks and terminal display widths, on top of utf8proc.
#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

// Whether the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

// Terminal columns of a UTF-8 text (wide characters 2, combining and zero-width 0).
// Bytes that are not valid UTF-8 count one column each.
std::size_t display_width(std::string_view text);

// The longest prefix of `text`, in whole characters, whose display width is at most `max_width`.
std::string_view prefix_within_width(std::string_view text, std::size_t max_width);

// Appends the quoted form of raw bytes: between double quotes, with \t \r \n \\ \" \0,
// \u{hex} for unprintable characters and combining marks, \xHH for each invalid byte.
void append_quoted(std::string& out, std::string_view bytes);

// The quoted form of raw bytes (see append_quoted).
std::string quoted(std::string_view bytes);

// The text with every control character (U+0000-U+001F, U+007F, U+0080-U+009F) and every
// bidirectional embedding, override or isolate (U+202A-U+202E, U+2066-U+2069) replaced by its
// escape (\t \r \n \0, otherwise \u{hex}) and every invalid byte by \xHH, so that a name
// cannot drive the terminal it is shown on nor reorder the line around it. Everything else is
// kept unchanged. With InvalidBytes::Replace an invalid byte becomes U+FFFD instead, so the
// result is always valid UTF-8 (a web page cannot carry the byte itself).
enum class InvalidBytes { Escape, Replace };
std::string escape_control_characters(std::string_view text,
                                      InvalidBytes invalid = InvalidBytes::Escape);

}  // namespace vorn
