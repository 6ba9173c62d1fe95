#pragma once
// Hardlinks across ranks.
//
// Each rank records the links it meets in its own list, as one process does. After the scan
// every record goes to the rank that owns its inode key (a hash of the key, the same on
// every rank), so the links of one file met by different ranks come together in one place;
// the owner merges them with the list's own rule (the first size and link count stand),
// settles link counts and sums its part of the summary. Rank 0 then receives from every
// owner the warnings, the part sums and only the records it still needs: those with two
// paths or more for the shared-size subtraction, or every record when the document lists
// them. The handler rank 0 gets answers the pipeline's hardlink steps as Aware does.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hardlink/aware.hpp"
#include "hardlink/excess_paths.hpp"
#include "hardlink/hardlink_list.hpp"
#include "hardlink/ignorant.hpp"
#include "hardlink/subroutines.hpp"
#include "hardlink/summary.hpp"
#include "mpi/collective.hpp"
#include "mpi/wire.hpp"

namespace vorn::mpi {

// The hardlinks handler of rank 0 after the merge.
template <Size S>
struct MergedHardlinks {
  Aware<S> records;
  Summary<S> summary;
  std::vector<ExcessPaths> excess;  // in the order of their paths
};

// The rank that merges the records of `key`, out of `ranks`.
inline int owner_of(const InodeKey& key, int ranks) {
  std::uint64_t h = key.ino * 0x9e3779b97f4a7c15ull ^ (key.dev + 0x632be59bd9b4e019ull);
  h ^= h >> 31;
  h *= 0xd6e8feb86659fd93ull;
  h ^= h >> 32;
  return static_cast<int>(h % static_cast<std::uint64_t>(ranks));
}

namespace merge_detail {

template <Size S>
void write_record(WireWriter& out, const InodeKey& key, const Value<S>& value) {
  out.u64(key.ino);
  out.u64(key.dev);
  out.u64(value.size.get());
  out.u64(value.links);
  out.u64(value.paths.size());
  for (const auto& path : value.paths) out.bytes(path);
}

// Adds every record in `bytes` to `list`, path by path, as the scan would have, calling
// met(key) for each record.
template <Size S, class Met>
void read_records(std::string_view bytes, HardlinkList<S>& list, const Met& met) {
  WireReader in(bytes);
  while (in.ok() && !in.at_end()) {
    const std::uint64_t ino = in.u64();
    const DeviceNumber dev = in.u64();
    const S size{in.u64()};
    const std::uint64_t links = in.u64();
    const std::uint64_t paths = in.u64();
    if (!in.can_hold(paths, 1)) break;
    for (std::uint64_t p = 0; p < paths; ++p) {
      (void)list.add(ino, dev, size, links, std::string(in.bytes()));
    }
    met(InodeKey{ino, dev});
  }
  if (!in.ok()) malformed_message();
}

template <Size S>
std::string write_owner_part(const Aware<S>& merged, const std::vector<ExcessPaths>& excess,
                             bool keep_all) {
  WireWriter out;
  const Summary<S> s = merged.summarize();
  for (const std::uint64_t v :
       {std::uint64_t{s.inodes}, std::uint64_t{s.exclusive_inodes}, s.all_links,
        std::uint64_t{s.detected_links}, std::uint64_t{s.exclusive_links}, s.shared_size.get(),
        s.exclusive_shared_size.get()}) {
    out.u64(v);
  }
  out.u64(excess.size());
  for (const ExcessPaths& e : excess) {
    out.bytes(e.path);
    out.u64(e.links);
    out.u64(e.paths);
  }
  merged.list().for_each([&](const InodeKey& key, const Value<S>& value) {
    if (keep_all || value.paths.size() >= 2) write_record(out, key, value);
  });
  return std::move(out).take();
}

template <Size S>
void read_owner_part(std::string_view bytes, MergedHardlinks<S>& into, HardlinkList<S>& list) {
  WireReader in(bytes);
  Summary<S>& s = into.summary;
  s.inodes += in.u64();
  s.exclusive_inodes += in.u64();
  s.all_links += in.u64();
  s.detected_links += in.u64();
  s.exclusive_links += in.u64();
  s.shared_size += S{in.u64()};
  s.exclusive_shared_size += S{in.u64()};
  const std::uint64_t excess = in.u64();
  if (!in.can_hold(excess, 3)) malformed_message();
  for (std::uint64_t e = 0; e < excess; ++e) {
    ExcessPaths x;
    x.path = std::string(in.bytes());
    x.links = in.u64();
    x.paths = in.u64();
    into.excess.push_back(std::move(x));
  }
  read_records(in.rest(), list, [](const InodeKey&) {});
}

}  // namespace merge_detail

// Collective: every rank's records merged by their owners; rank 0 gets what its output
// needs (every record when `keep_all`), the other ranks an empty handler. `joined` counts the
// files this rank merged whose links were met by more than one rank.
template <Size S>
MergedHardlinks<S> merge_hardlinks(Aware<S> local, bool keep_all, std::uint64_t& joined) {
  const int ranks = world_size();
  std::vector<WireWriter> parts(static_cast<std::size_t>(ranks));
  local.list().for_each([&](const InodeKey& key, const Value<S>& value) {
    merge_detail::write_record(parts[static_cast<std::size_t>(owner_of(key, ranks))], key, value);
  });
  local = Aware<S>{};
  std::vector<std::string> out;
  for (auto& p : parts) out.push_back(std::move(p).take());
  HardlinkList<S> owned;
  const auto received = exchange(std::move(out));
  // The first rank that sent each file, until a second one does.
  std::unordered_map<InodeKey, std::size_t, InodeKeyHash> first;
  for (std::size_t r = 0; r < received.size(); ++r) {
    merge_detail::read_records(received[r], owned, [&](const InodeKey& key) {
      const auto [at, inserted] = first.emplace(key, r);
      if (!inserted && at->second != r && at->second != received.size()) {
        ++joined;
        at->second = received.size();
      }
    });
  }
  Aware<S> merged(std::move(owned));
  const std::vector<ExcessPaths> excess = merged.settle_link_counts();
  auto to_rank_0 = gather(merge_detail::write_owner_part(merged, excess, keep_all));
  MergedHardlinks<S> result;
  if (to_rank_0.empty()) return result;
  HardlinkList<S> kept;
  for (const std::string& bytes : to_rank_0) merge_detail::read_owner_part(bytes, result, kept);
  result.records = Aware<S>(std::move(kept));
  std::sort(result.excess.begin(), result.excess.end(),
            [](const ExcessPaths& a, const ExcessPaths& b) { return a.path < b.path; });
  return result;
}

// A run that counts every link has nothing to merge.
inline Ignorant merge_hardlinks(Ignorant, bool, std::uint64_t&) {
  return {};
}

}  // namespace vorn::mpi

namespace vorn {

template <Size S>
struct HardlinkSubroutines<mpi::MergedHardlinks<S>> {
  // Already settled by the owners: their warnings, in path order.
  static std::vector<ExcessPaths> settle_link_counts(mpi::MergedHardlinks<S>& handler) {
    return std::move(handler.excess);
  }

  static void deduplicate(const mpi::MergedHardlinks<S>& handler,
                          DataTree<OsStringDisplay, S>& tree) {
    vorn::deduplicate(handler.records, tree);
  }

  static std::string summary_text(const mpi::MergedHardlinks<S>& handler,
                                  typename S::Format format) {
    if (handler.summary.inodes == 0) return std::string();
    return summary_display(handler.summary, format);
  }

  // Frees the record, as Aware's is freed.
  static void drop(mpi::MergedHardlinks<S> handler) {
    HardlinkSubroutines<Aware<S>>::drop(std::move(handler.records));
  }

  template <Size>
  static SharedParts<S> json_shared(mpi::MergedHardlinks<S> handler, bool details, bool summary) {
    SharedParts<S> parts;
    if (summary) parts.summary = handler.summary;
    if (details) parts.details = std::move(handler.records).into_list().into_reflection();
    return parts;
  }
};

}  // namespace vorn
