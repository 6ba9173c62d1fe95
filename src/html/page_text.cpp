/*
 * Turns raw name bytes into displayable text and escapes text onto a growing page, copying
 * unescaped stretches whole.
 */
#include "html/page_text.hpp"

#include "json_data/escape.hpp"
#include "util/utf8.hpp"

namespace vorn::html {

std::string shown_name(std::string_view bytes) {
  return escape_control_characters(bytes, InvalidBytes::Replace);
}

void append_markup(std::string& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* reference = nullptr;
    switch (text[i]) {
      case '&':
        reference = "&amp;";
        break;
      case '<':
        reference = "&lt;";
        break;
      case '>':
        reference = "&gt;";
        break;
      case '"':
        reference = "&quot;";
        break;
      case '\'':
        reference = "&#39;";
        break;
      default:
        // Skips the appends below, so a plain byte just lengthens the pending run.
        continue;
    }
    out.append(text.substr(run, i - run));
    out.append(reference);
    run = i + 1;
  }
  // For a&b the loop leaves run at 2, so b is added here; a text ending in an escaped character
  // adds nothing.
  out.append(text.substr(run));
}

void append_script_string(std::string& out, std::string_view text) {
  json::append_escaped<json::Escaping::JsonInScript>(out, text);
}

}  // namespace vorn::html
