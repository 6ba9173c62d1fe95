#pragma once
// The --html-output page: one self-contained HTML file with a zoomable treemap of the tree,
// written straight from the tree through one buffer.
#include <string>
#include <string_view>

#include "data_tree.hpp"
#include "html/page_data.hpp"
#include "html/page_facts.hpp"
#include "util/expected.hpp"
#include "util/os_string_display.hpp"
#include "util/size.hpp"

namespace vorn::html {

// The Content-Security-Policy of every page: nothing from the network, no script but the
// page's own by its hash, no style but its own.
std::string content_security_policy();

// Writes the page to `fd`, with the hardlink summary `summary` (or nothing); `change`, when
// given, colours the page by each node's change. Fails with the system error's text; what was
// written stays written.
template <Size S>
Expected<void, std::string> write_page(int fd, const DataTree<OsStringDisplay, S>& tree,
                                       const PageFacts& facts, std::string_view summary,
                                       const ChangeOf<S>* change = nullptr);

extern template Expected<void, std::string> write_page(int, const DataTree<OsStringDisplay, Bytes>&,
                                                       const PageFacts&, std::string_view,
                                                       const ChangeOf<Bytes>*);
extern template Expected<void, std::string> write_page(int,
                                                       const DataTree<OsStringDisplay, Blocks>&,
                                                       const PageFacts&, std::string_view,
                                                       const ChangeOf<Blocks>*);
extern template Expected<void, std::string> write_page(int, const DataTree<OsStringDisplay, Items>&,
                                                       const PageFacts&, std::string_view,
                                                       const ChangeOf<Items>*);

}  // namespace vorn::html
