#pragma once
// Building a received unit (mpi/unit.hpp) on this rank's pool, with the scanner that builds
// path arguments, and the fragment of its result (mpi/fragment.hpp). The entries' own
// frontiers are open to other ranks again, so a unit given away can be split further.
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "fs_tree_builder.hpp"
#include "mpi/fragment.hpp"
#include "mpi/spread.hpp"
#include "mpi/tree_codec.hpp"
#include "mpi/unit.hpp"
#include "mpi/wire.hpp"
#include "reporter/event.hpp"

namespace vorn::mpi {

// What a rank needs to build units: the scan's getter, handler, reporter, options and culler.
// The nodes are named by `InfoOf`, as in build_tree (fs_tree_builder.hpp).
template <Size S, class SizeGetter, class HardlinksRecorder, class Report, class Cull,
          template <Size> class InfoOf = fs_scan::FsInfo>
struct UnitBuilder {
  using Info = InfoOf<S>;
  using Name = typename Info::Name;

  SizeGetter size_getter;
  const HardlinksRecorder& hardlinks_recorder;
  const Report& reporter;
  const ScanOptions& options;
  Cull* cull;
  Registry& registry;

  // The fragment of the unit in `bytes`.
  std::string build(std::string_view bytes) const {
    auto unit = Unit::decode(bytes);
    if (!unit) malformed_message();
    const UnitHeader header = unit->header();
    const Spread spread(registry, header.root_device);
    const AdoptedBuild<S, SizeGetter, HardlinksRecorder, Report, Cull, Spread> build{
        .size_getter = size_getter,
        .hardlinks_recorder = hardlinks_recorder,
        .reporter = reporter,
        .options = options,
        .root_device = header.root_device,
        .cull = cull,
        .spread = &spread};
    fs_scan::Listing listing = unit->adopt(options.filter.get(), Info::kLeftOut,
                                           /*defer_status=*/true);
    // The directory could not be opened again (it is only opened to read entries' status):
    // each entry stays, unread, as it would have after a failed status.
    if (!listing.directory) unreadable(*unit, listing.open_error);
    WireWriter out;
    out.flag(header.depth == 0);
    if (header.depth == 0) {
      Pending pending;
      S sum{};
      if (listing.directory) {
        sum = measure_entries<InfoOf>(build, std::move(listing.directory), pending);
      }
      out.u64(sum.get());
      return finished(header, spread, std::move(out));
    }
    const std::size_t n = unit->entry_count();
    out.u64(n);
    if (!listing.directory) {
      for (std::size_t i = 0; i < n; ++i) {
        out.flag(true);
        // As an entry whose status could not be read.
        Name name = NameCodec<Name>::from_raw(std::string(unit->entry_name(i)));
        Info info = Info::unreadable();
        complete_name(info, name);
        write_tree(out, DataTree<Name, S>::file(std::move(name), info.size));
      }
      return finished(header, spread, std::move(out));
    }
    const auto trees = build_entries<InfoOf>(build, std::move(listing.directory), header.depth);
    std::size_t next = 0;
    std::size_t left = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (left < listing.left_out.size() && listing.left_out[left] == i) {
        ++left;
        out.flag(false);
        continue;
      }
      out.flag(true);
      write_tree(out, trees[next++]);
    }
    return finished(header, spread, std::move(out));
  }

 private:
  static std::string finished(const UnitHeader& header, const Spread& spread, WireWriter out) {
    std::string bytes = encode_fragment_header({.key = header.key, .given = spread.given()});
    bytes += std::move(out).take();
    return bytes;
  }

  void unreadable(const Unit& unit, int error) const {
    const std::string directory = unit.path();
    for (std::size_t i = 0; i < unit.entry_count(); ++i) {
      const std::string path = fs_scan::join_path(directory, unit.entry_name(i));
      reporter.report(ErrorEncountered{ErrorReport{
          Operation::SymlinkMetadata, path, std::error_code(error, std::generic_category())}});
    }
  }
};

}  // namespace vorn::mpi
