#pragma once
// The hardlinks handler of a run that counts every multiply-linked file once: it records
// each link the scan meets, so the shared sizes can be taken back out afterwards.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fs_tree_builder/get_size.hpp"
#include "hardlink/excess_paths.hpp"
#include "hardlink/hardlink_list.hpp"
#include "hardlink/summary.hpp"
#include "reporter/event.hpp"

namespace vorn {

template <Size S>
class Aware {
 public:
  // A handler with an empty record.
  Aware() = default;
  explicit Aware(HardlinkList<S> list) : list_(std::move(list)) {}

  // Called by the scanner from any worker thread for every non-directory it could read.
  // Files with fewer than two links are ignored; otherwise the reporter hears of the link
  // first, then the record is extended. A conflicting finding is left out silently.
  template <class Report, class PathFn>
  void record(const Metadata& meta, S size, const Report& reporter, const PathFn& full_path) const {
    if (meta.nlink < 2) return;
    reporter.report(HardlinkDetected<S>{meta.nlink, size});
    (void)list_.add(meta.ino, meta.dev, size, meta.nlink, std::string(full_path()));
  }

  // The record, for iteration after the scan.
  const HardlinkList<S>& list() const { return list_; }
  HardlinkList<S> into_list() && { return std::move(list_); }

  // Called once after the scan: gives every file met through more paths than it has links
  // as many links as paths (hardlink/excess_paths.hpp) and returns those files.
  std::vector<ExcessPaths> settle_link_counts() { return list_.raise_links_to_paths(); }

  // Whether every record's link count was read (an export may give none, gdu's among them).
  bool link_counts_known() const { return link_counts_known_; }
  void set_link_counts_unknown() { link_counts_known_ = false; }

  // Empties the record on the worker pool, once nothing reads it any more.
  void par_clear() { list_.par_clear(); }

  // The summary of the live record; paths are counted with repeats. A record with more paths
  // than links (before settle_link_counts()) counts as many links as paths, so the summary
  // always exists.
  Summary<S> summarize() const {
    Summary<S> summary;
    list_.for_each([&](const InodeKey&, const Value<S>& value) {
      const std::size_t detected = value.paths.size();
      (void)add_to_summary(summary, value.size, std::max<std::uint64_t>(value.links, detected),
                           detected);
    });
    return summary;
  }

 private:
  // Scanning threads add through a const handler; the list does its own locking.
  mutable HardlinkList<S> list_;
  bool link_counts_known_ = true;
};

}  // namespace vorn
