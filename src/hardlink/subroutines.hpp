#pragma once
// The steps of a run that depend on the hardlinks handler: subtracting shared sizes, the
// summary after the chart, and the "shared" part of the JSON document. With Ignorant every
// step is empty, so a run that counts each link costs nothing here.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data_tree.hpp"
#include "hardlink/aware.hpp"
#include "hardlink/deduplicate.hpp"
#include "hardlink/excess_paths.hpp"
#include "hardlink/ignorant.hpp"
#include "hardlink/reflection_entry.hpp"
#include "hardlink/summary.hpp"
#include "hardlink/summary_display.hpp"
#include "util/bytes_format.hpp"
#include "util/os_string_display.hpp"

namespace vorn {

// What the JSON document carries of the hardlink record.
template <Size S>
struct SharedParts {
  std::optional<std::vector<ReflectionEntry<S>>> details;
  std::optional<Summary<S>> summary;
};

template <class Handler>
struct HardlinkSubroutines;

template <>
struct HardlinkSubroutines<Ignorant> {
  static std::vector<ExcessPaths> settle_link_counts(Ignorant&) { return {}; }

  template <Size S>
  static void deduplicate(const Ignorant&, DataTree<OsStringDisplay, S>&) {}

  template <class Format>
  static std::string summary_text(const Ignorant&, Format) {
    return std::string();
  }

  template <Size S>
  static SharedParts<S> json_shared(Ignorant, bool, bool) {
    return SharedParts<S>{};
  }

  static void drop(Ignorant) {}
};

template <Size S>
struct HardlinkSubroutines<Aware<S>> {
  // After the scan, before anything reads the record: the files met through more paths than
  // they have links, which from then on count as many links as paths.
  static std::vector<ExcessPaths> settle_link_counts(Aware<S>& handler) {
    return handler.settle_link_counts();
  }

  static void deduplicate(const Aware<S>& handler, DataTree<OsStringDisplay, S>& tree) {
    vorn::deduplicate(handler, tree);
  }

  // The summary printed after the chart; nothing when no multiply-linked file was met.
  static std::string summary_text(const Aware<S>& handler, typename S::Format format) {
    const Summary<S> summary = handler.summarize();
    if (summary.inodes == 0) return std::string();
    return summary_display(summary, format, handler.link_counts_known());
  }

  // Frees the record, faster than letting it go out of scope.
  static void drop(Aware<S> handler) { handler.par_clear(); }

  template <Size>
  static SharedParts<S> json_shared(Aware<S> handler, bool details, bool summary) {
    SharedParts<S> parts;
    if (summary) parts.summary = handler.summarize();
    if (details) parts.details = std::move(handler).into_list().into_reflection();
    return parts;
  }
};

}  // namespace vorn
