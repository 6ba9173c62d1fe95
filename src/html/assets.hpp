#pragma once
// The page's own script and style sheet, written as src/html/script/*.js (four parts
// joined into one function) and src/html/page.css, and compiled in as text
// (cmake/embed_text.cmake).
#include <string_view>

namespace vorn::html {

// The script that draws the treemap, the breadcrumb, the tooltip, the legend and the table.
extern const std::string_view kPageScript;
// The page's style sheet.
extern const std::string_view kPageStyle;

}  // namespace vorn::html
