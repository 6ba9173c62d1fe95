#pragma once
// Summary<Size>: seven counts describing the recorded hardlinks, and how records add up to one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/expected.hpp"
#include "util/size.hpp"

namespace vorn {

template <Size S>
struct Summary {
  std::size_t inodes = 0;
  std::size_t exclusive_inodes = 0;
  std::uint64_t all_links = 0;
  std::size_t detected_links = 0;
  std::size_t exclusive_links = 0;
  S shared_size{};
  S exclusive_shared_size{};

  // All seven values are zero (left out of the JSON document).
  bool empty() const {
    return inodes == 0 && exclusive_inodes == 0 && all_links == 0 && detected_links == 0 &&
           exclusive_links == 0 && shared_size.get() == 0 && exclusive_shared_size.get() == 0;
  }
  friend bool operator==(const Summary&, const Summary&) = default;
};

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

}  // namespace vorn
