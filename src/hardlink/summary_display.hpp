#pragma once
// summarize_hardlinks and the text of a summary.
#include <cstdint>
#include <string>

#include "bytes_format.hpp"
#include "expected.hpp"
#include "hardlink/summary.hpp"

namespace vorn {

// A record whose link count is below its number of detected paths: no summary can hold it.
struct ImpossibleRecord {
  std::uint64_t links;
  std::size_t detected;
  // "Impossible! Total of nlink ({}) is less than detected paths ({}). Something must have gone
  // wrong!"
  std::string message() const;
};

// Adds one record (size, link count, detected paths) to a summary being built.
template <Size S>
Expected<void, ImpossibleRecord> add_to_summary(Summary<S>& summary, S size, std::uint64_t links,
                                                std::size_t detected) {
  if (links < detected) return unexpected(ImpossibleRecord{links, detected});
  summary.inodes += 1;
  summary.all_links += links;
  summary.detected_links += detected;
  summary.shared_size += size;
  if (links == detected) {
    summary.exclusive_inodes += 1;
    summary.exclusive_links += detected;
    summary.exclusive_shared_size += size;
  }
  return {};
}

// Summarises records of any source: `records` yields items for which `fields(item)` returns
// a tuple-like (size, links, detected paths).
template <Size S, class Range, class Fields>
Expected<Summary<S>, ImpossibleRecord> summarize_hardlinks(const Range& records, Fields fields) {
  Summary<S> summary;
  for (const auto& record : records) {
    auto [size, links, detected] = fields(record);
    if (auto ok = add_to_summary(summary, size, links, detected); !ok) {
      return unexpected(ok.error());
    }
  }
  return summary;
}

// The summary text: "There are no hardlinks.\n" or "Hardlinks detected! " and one of three blocks.
std::string summary_display(const Summary<Bytes>& summary, BytesFormat format);
std::string summary_display(const Summary<Blocks>& summary, PlainFormat format);

}  // namespace vorn
