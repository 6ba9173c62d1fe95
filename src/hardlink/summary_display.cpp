/*
 * Turns a Summary into the text shown for the hardlinks. The three overloads fix the size type and
 * its format; one template then picks a single block from the counts and returns the whole text.
 * The opening "Hardlinks detected! " has no newline, so each block's first sentence continues that
 * line.
 */
#include "hardlink/summary_display.hpp"

#include <fmt/format.h>

#include <type_traits>

namespace vorn {

namespace {
// The last line names what the sizes are: a count of entries reads "shared items".
template <Size S>
constexpr const char* kSharedLabel = std::is_same_v<S, Items> ? "items" : "size";

template <Size S, class Format>
std::string display(const Summary<S>& s, Format format, bool links_known) {
  // Tested first because with no inodes the exclusive count equals the inode count as well, and
  // the text would go on to speak of detected hardlinks.
  if (s.inodes == 0) return "There are no hardlinks.\n";
  const auto size = [&](S v) { return chart_text(v, format); };
  std::string out = "Hardlinks detected! ";
  if (!links_known) {
    // Every link met may be all there is, or not: nothing tells which.
    out +=
        "Whether files have links outside this tree is not known: the export gives no link "
        "counts\n";
    out += fmt::format("* Number of shared inodes: {}\n", s.inodes);
    out += fmt::format("* Total number of links: {} detected\n", s.detected_links);
    out += fmt::format("* Total shared {}: {}\n", kSharedLabel<S>, size(s.shared_size));
  } else if (s.exclusive_inodes == s.inodes) {
    // Each inode had all its links met, so total and detected links are equal and one number
    // serves: files with 2 and 3 links, all met, give 5.
    out += "No files have links outside this tree\n";
    out += fmt::format("* Number of shared inodes: {}\n", s.inodes);
    out += fmt::format("* Total number of links: {}\n", s.all_links);
    out += fmt::format("* Total shared {}: {}\n", kSharedLabel<S>, size(s.shared_size));
  } else if (s.exclusive_inodes == 0) {
    // No inode had all its links met, so the exclusive figures are zero and left out. One file
    // with 3 links met twice reads "3 total, 2 detected".
    out += "All hardlinks within this tree have links without\n";
    out += fmt::format("* Number of shared inodes: {}\n", s.inodes);
    out += fmt::format("* Total number of links: {} total, {} detected\n", s.all_links,
                       s.detected_links);
    out += fmt::format("* Total shared {}: {}\n", kSharedLabel<S>, size(s.shared_size));
  } else {
    // The exclusive figures cover just the inodes whose links were all met. Files met through 2 of
    // 2 and 2 of 5 links give 7 total, 4 detected, 2 exclusive.
    out += "Some files have links outside this tree\n";
    out += fmt::format("* Number of shared inodes: {} total, {} exclusive\n", s.inodes,
                       s.exclusive_inodes);
    out += fmt::format("* Total number of links: {} total, {} detected, {} exclusive\n",
                       s.all_links, s.detected_links, s.exclusive_links);
    out += fmt::format("* Total shared {}: {} total, {} exclusive\n", kSharedLabel<S>,
                       size(s.shared_size), size(s.exclusive_shared_size));
  }
  return out;
}
}  // namespace

std::string summary_display(const Summary<Bytes>& summary, BytesFormat format, bool links_known) {
  return display(summary, format, links_known);
}
std::string summary_display(const Summary<Blocks>& summary, PlainFormat format, bool links_known) {
  return display(summary, format, links_known);
}
std::string summary_display(const Summary<Items>& summary, BytesFormat format, bool links_known) {
  return display(summary, format, links_known);
}

}  // namespace vorn
