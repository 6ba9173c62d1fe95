#pragma once
// The --html-output page: one self-contained HTML file with a zoomable treemap of the tree,
// written straight from the tree through one buffer.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "data_tree.hpp"
#include "html/page_data.hpp"
#include "util/bytes_format.hpp"
#include "util/expected.hpp"
#include "util/os_string_display.hpp"
#include "util/size.hpp"

namespace vorn::html {

// What the page says besides the tree.
struct PageFacts {
  // The path arguments as given (raw bytes); none when the tree was read from a document.
  std::vector<std::string> paths;
  // The measured quantity as its option value ("block-size"); empty for a tree read from a
  // document, whose unit ("bytes") then names it.
  std::string quantity;
  // How sizes are written; Blocks are always plain.
  BytesFormat bytes_format = BytesFormat::MetricUnits;
  // When the run started.
  std::time_t date = 0;
  // The depth limit of a tree that nothing was culled from: a subtree whose leaves all lie
  // above the limit's last level holds every entry, and the page counts them. Nothing when a
  // cull or the source may have left entries out (sizes that are item counts are counts all
  // the same).
  std::optional<std::uint64_t> whole_below;
  // The hardlink summary, or nothing.
  std::string summary;
};

// The Content-Security-Policy of every page: nothing from the network, no script but the
// page's own by its hash, no style but its own.
std::string content_security_policy();

// Writes the page to `fd`; `change`, when given, colours the page by each node's change.
// Fails with the system error's text; what was written stays written.
template <Size S>
Expected<void, std::string> write_page(int fd, const DataTree<OsStringDisplay, S>& tree,
                                       const PageFacts& facts, const ChangeOf<S>* change = nullptr);

extern template Expected<void, std::string> write_page(int, const DataTree<OsStringDisplay, Bytes>&,
                                                       const PageFacts&, const ChangeOf<Bytes>*);
extern template Expected<void, std::string> write_page(int,
                                                       const DataTree<OsStringDisplay, Blocks>&,
                                                       const PageFacts&, const ChangeOf<Blocks>*);
extern template Expected<void, std::string> write_page(int, const DataTree<OsStringDisplay, Items>&,
                                                       const PageFacts&, const ChangeOf<Items>*);

}  // namespace vorn::html
