#pragma once
// Filesystem tree builder: the source that feeds the parallel tree builder from disk.
//
// The root is read by its path as given; everything below it is read relative to its
// parent's open descriptor (fs_tree_builder/directory.hpp). A directory's get_info opens,
// lists and reads the status of all its entries in one go; the entries' own get_info then
// only measures and reports what was read, so a file costs one statx and no task of its
// own beyond the builder's loop. Events for an entry are sent in its own get_info:
// SizeMeasured first, then the hardlink record, or the errors of its listing.
//
// Failures never stop the scan: an entry whose status cannot be read stays with size zero,
// a directory that cannot be opened keeps its own size and has no children. What the
// options' entry filter leaves out is never read at all (fs_tree_builder/entry_filter.hpp).
// A directory that is one of its own ancestors (a bind mount) is not entered and counts
// nothing: the ancestor already counts it, as du does.
//
// With a spreading policy some subdirectories are built by other processes, which re-create
// the directory that lists them (fs_tree_builder/directory.hpp, adopt_directory) and build
// those entries with build_entries or measure_entries, on the same rules.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "data_tree.hpp"
#include "fs_tree_builder/directory.hpp"
#include "fs_tree_builder/get_size.hpp"
#include "fs_tree_builder/scan_options.hpp"
#include "reporter/event.hpp"
#include "tree_builder.hpp"
#include "util/os_string_display.hpp"

namespace vorn {

// Measures one path argument into a tree.
template <Size S, class SizeGetter, class HardlinksRecorder, class Report,
          class Cull = KeepEveryNode, class Spread = BuildHere>
struct FsTreeBuilder {
  // The path to measure, exactly as given (not normalised); it names the root node.
  std::string root;
  SizeGetter size_getter;
  const HardlinksRecorder& hardlinks_recorder;
  const Report& reporter;
  // The depth limit, the one-file-system rule and the entry filter are read from here.
  const ScanOptions& options;
  // Drops finished subtrees too small to be shown (tree_builder/cull_while_scanning.hpp);
  // shared by the scans of all path arguments, whose sizes all count towards the total.
  Cull* cull = nullptr;
  // Who else builds subdirectories (tree_builder.hpp); unused with BuildHere.
  const Spread* spread = nullptr;
};

// Builds entries of a directory that another process listed, on the rules of the scan
// that process runs.
template <Size S, class SizeGetter, class HardlinksRecorder, class Report, class Cull, class Spread>
struct AdoptedBuild {
  SizeGetter size_getter;
  const HardlinksRecorder& hardlinks_recorder;
  const Report& reporter;
  const ScanOptions& options;
  // The path argument's device, with --one-file-system.
  std::optional<DeviceNumber> root_device;
  Cull* cull = nullptr;
  const Spread* spread = nullptr;
};

namespace fs_scan {

// Where an entry is: its listed entry in the parent directory, or the root path alone.
struct FsPath {
  const Directory* parent = nullptr;  // null for the root
  std::size_t index = 0;              // the entry's place in the parent's listing
  std::string_view root;              // the root path, NUL-terminated, for the root only

  std::string_view name() const { return parent ? parent->entry_name(index) : root; }
  std::string full() const { return path_below(parent, name()); }
};

// What get_info hands the builder: the own size, the kind of entry (the chart's colours tell
// kinds apart) and, for a listed directory, the listing the children are read from. get_info
// makes it through one factory for each outcome, so that a richer info
// (fs_tree_builder/export_info.hpp) can keep what each outcome tells of the entry; here they
// keep only the size and the kind, and inline to what they always were.
template <Size S>
struct FsInfo {
  using Name = OsStringDisplay;
  // Names the filter leaves out are dropped from the listing, never met here.
  static constexpr LeftOut kLeftOut = LeftOut::Dropped;

  S size{};
  std::unique_ptr<Directory> directory;
  FileKind kind = FileKind::Plain;

  static Name root_name(std::string root) { return OsStringDisplay(std::move(root)); }
  // An entry whose status could not be read.
  static FsInfo unreadable() { return {}; }
  // A directory that repeats one of its ancestors: not entered, nothing counted.
  static FsInfo repeat(const Metadata& m) { return {S{}, nullptr, m.kind}; }
  // An entry the filter left out: never counted.
  static FsInfo left_out(const Metadata& m) { return {S{}, nullptr, m.kind}; }
  // Anything that is not a directory.
  static FsInfo leaf(S size, const Metadata& m) { return {size, nullptr, m.kind}; }
  // A directory on another file system, not listed under --one-file-system.
  static FsInfo other_file_system(S size, const Metadata& m) { return {size, nullptr, m.kind}; }
  // A directory that could not be opened.
  static FsInfo unlisted(S size, const Metadata& m) { return {size, nullptr, m.kind}; }
  // A listed directory (null when it holds nothing); `partly` when the listing failed midway.
  static FsInfo listed(S size, const Metadata& m, std::unique_ptr<Directory> directory, bool) {
    return {size, std::move(directory), m.kind};
  }

  std::size_t child_count() const { return directory ? directory->size() : 0; }
  Name child_name(std::size_t i) const { return OsStringDisplay(directory->entry_name(i)); }
  FsPath child_path(const FsPath&, std::size_t i) const { return FsPath{directory.get(), i, {}}; }
  void complete_name(Name& name) const { name.set_kind(kind); }
};

// With kDeferStatus (a spread scan), large directories are listed deferred
// (fs_tree_builder/directory.hpp) and each entry reads its own status here.
template <Size S, class SizeGetter, class HardlinksRecorder, class Report, class Info = FsInfo<S>,
          bool kDeferStatus = false>
class GetInfo {
 public:
  GetInfo(const SizeGetter& getter, const HardlinksRecorder& hardlinks, const Report& reporter,
          std::optional<DeviceNumber> root_device, const EntryFilter* filter)
      : getter_(getter),
        hardlinks_(hardlinks),
        reporter_(reporter),
        root_device_(root_device),
        filter_(filter) {}

  Info operator()(const FsPath& path) const {
    Metadata metadata;
    int error = 0;
    if (path.parent) {
      const Entry& e = path.parent->entry(path.index);
      if constexpr (Info::kLeftOut == LeftOut::Marked) {
        // Marked by the lister, never opened: the parent does not wait for it.
        if (e.excluded) return Info::left_out(e.metadata);
      }
      if constexpr (kDeferStatus) {
        if (e.error == kUnread) path.parent->read_status(path.index);
      }
      error = e.error;
      metadata = e.metadata;
    } else {
      error = read_metadata(path.root.data(), metadata);
    }
    if (error != 0) {
      done_with_parent(path);
      report_error(Operation::SymlinkMetadata, path.full(), error);
      return Info::unreadable();
    }
    if (metadata.is_dir && path.parent) {
      if (const Directory* ancestor = path.parent->repeated_ancestor(metadata)) {
        // The ancestor is being measured already: this one adds nothing, not even itself.
        path.parent->release_opening();
        report_cycle(path.full(), ancestor->path());
        return Info::repeat(metadata);
      }
    }
    const S size = getter_.get_size(metadata);
    reporter_.report(SizeMeasured<S>{size});
    if (!metadata.is_dir) {
      hardlinks_.record(metadata, size, reporter_, [&path] { return path.full(); });
      done_with_parent(path);
      return Info::leaf(size, metadata);
    }
    return list(path, metadata, size);
  }

 private:
  // An entry of a deferred directory that opens nothing gives up its hold on the descriptor
  // (a subdirectory does so when it opens).
  static void done_with_parent(const FsPath& path) {
    if constexpr (kDeferStatus) {
      if (path.parent && path.parent->deferred()) path.parent->release_opening();
    }
  }

  Info list(const FsPath& path, const Metadata& metadata, S size) const {
    if (root_device_ && metadata.dev != *root_device_) {
      // Not opened at all: the parent no longer waits for this one.
      if (path.parent) path.parent->release_opening();
      return Info::other_file_system(size, metadata);
    }
    Listing listing;
    if (path.parent) {
      listing = open_and_list(path.parent, path.name(), path.parent->entry_c_name(path.index),
                              metadata, filter_, Info::kLeftOut, kDeferStatus);
    } else {
      listing = open_and_list(nullptr, path.root, path.root.data(), metadata, filter_,
                              Info::kLeftOut, kDeferStatus);
    }
    if (!listing.directory) {
      report_error(Operation::ReadDirectory, path.full(), listing.open_error);
      return Info::unlisted(size, metadata);
    }
    if (listing.list_error != 0) {
      report_error(Operation::AccessEntry, path.full(), listing.list_error);
    }
    if (listing.directory->size() == 0) {
      return Info::listed(size, metadata, nullptr, listing.list_error != 0);
    }
    return Info::listed(size, metadata, std::move(listing.directory), listing.list_error != 0);
  }

  void report_cycle(const std::string& path, const std::string& ancestor) const {
    reporter_.report(ErrorEncountered{ErrorReport{
        .operation = Operation::EnterDirectory, .path = path, .error = {}, .ancestor = ancestor}});
  }

  void report_error(Operation op, const std::string& path, int error) const {
    reporter_.report(
        ErrorEncountered{ErrorReport{op, path, std::error_code(error, std::generic_category())}});
  }

  const SizeGetter& getter_;
  const HardlinksRecorder& hardlinks_;
  const Report& reporter_;
  std::optional<DeviceNumber> root_device_;
  const EntryFilter* filter_;
};

// The builder's join_path. It is never called: FsInfo hands out the children's places
// itself, and text paths are joined (join_path) only when a report needs one.
struct JoinFsPath {
  FsPath operator()(const FsPath& parent, const OsStringDisplay&) const { return parent; }
};

}  // namespace fs_scan

// Scans the root into a tree; never fails (failures are reported and leave zero sizes). The
// nodes are named by `Info` (fs_scan::FsInfo: the entries' names alone).
template <template <Size> class InfoOf = fs_scan::FsInfo, Size S, class SizeGetter,
          class HardlinksRecorder, class Report, class Cull, class Spread>
DataTree<typename InfoOf<S>::Name, S> build_tree(
    FsTreeBuilder<S, SizeGetter, HardlinksRecorder, Report, Cull, Spread> builder) {
  using Info = InfoOf<S>;
  using Name = typename Info::Name;
  using Tree = DataTree<Name, S>;
  using GetInfo =
      fs_scan::GetInfo<S, SizeGetter, HardlinksRecorder, Report, Info, Spread::kSpreads>;
  // The root alone, when it is not measured at all.
  const auto lone_root = [&](Info info) {
    Name name = Info::root_name(std::move(builder.root));
    complete_name(info, name);
    return Tree::file(std::move(name), info.size);
  };
  const ScanOptions& options = builder.options;
  const fs_scan::EntryFilter* filter = options.filter.get();
  if (filter && filter->excludes_root(builder.root)) return lone_root(Info::left_out(Metadata{}));
  std::optional<DeviceNumber> root_device;
  if (options.one_file_system) {
    Metadata metadata;
    if (const int error = fs_scan::read_metadata(builder.root.c_str(), metadata); error != 0) {
      builder.reporter.report(
          ErrorEncountered{ErrorReport{Operation::SymlinkMetadata, builder.root,
                                       std::error_code(error, std::generic_category())}});
      return lone_root(Info::unreadable());
    }
    root_device = metadata.dev;
  }
  const GetInfo get_info(builder.size_getter, builder.hardlinks_recorder, builder.reporter,
                         root_device, filter);
  TreeBuilder<fs_scan::FsPath, Name, S, const GetInfo&, fs_scan::JoinFsPath, Cull, Spread> tree{
      .path = fs_scan::FsPath{nullptr, 0, builder.root},
      .name = Info::root_name(builder.root),
      .get_info = get_info,
      .join_path = {},
      .max_depth = options.max_depth,
      .cull = builder.cull,
      .spread = builder.spread};
  return build_tree(std::move(tree));
}

namespace fs_scan {

template <class Info, Size S, class SizeGetter, class HardlinksRecorder, class Report, class Cull,
          class Spread>
struct AdoptedWalker {
  using Get = GetInfo<S, SizeGetter, HardlinksRecorder, Report, Info, Spread::kSpreads>;
  using Walker = tree_builder_detail::Walker<FsPath, typename Info::Name, S, const Get&, JoinFsPath,
                                             Cull, Spread>;

  explicit AdoptedWalker(
      const AdoptedBuild<S, SizeGetter, HardlinksRecorder, Report, Cull, Spread>& b)
      : get_info(b.size_getter, b.hardlinks_recorder, b.reporter, b.root_device,
                 b.options.filter.get()),
        cull(tree_builder_detail::culler(b.cull, keep)),
        walker(get_info, join, cull, b.spread) {}

  // Adds what no directory here counted to the culler's sum: the parent that would have
  // counted it was listed elsewhere.
  void count(S uncounted) const {
    if constexpr (Cull::kCulls) cull.add(uncounted);
  }

  static Info holding(std::unique_ptr<Directory> directory) {
    Info info{};
    info.directory = std::move(directory);
    return info;
  }

  Get get_info;
  JoinFsPath join;
  KeepEveryNode keep;
  Cull& cull;
  Walker walker;
};

}  // namespace fs_scan

// The entries of `directory` (adopt_directory), each built with `depth` levels, in order, their
// nodes named by `InfoOf` as in build_tree.
template <template <Size> class InfoOf = fs_scan::FsInfo, Size S, class SizeGetter,
          class HardlinksRecorder, class Report, class Cull, class Spread>
typename DataTree<typename InfoOf<S>::Name, S>::Children build_entries(
    const AdoptedBuild<S, SizeGetter, HardlinksRecorder, Report, Cull, Spread>& build,
    std::unique_ptr<fs_scan::Directory> directory, std::uint64_t depth) {
  using W =
      fs_scan::AdoptedWalker<InfoOf<S>, S, SizeGetter, HardlinksRecorder, Report, Cull, Spread>;
  const W w(build);
  auto info = W::holding(std::move(directory));
  const std::size_t n = info.child_count();
  if (n == 0) return {};
  S uncounted{};
  bool incomplete = false;
  auto children = w.walker.children(fs_scan::FsPath{}, info, n, depth, uncounted, incomplete);
  w.count(uncounted);
  return children;
}

// The sizes of the whole subtrees of the entries of `directory`, summed; the parts measured
// elsewhere go to `pending`.
template <template <Size> class InfoOf = fs_scan::FsInfo, Size S, class SizeGetter,
          class HardlinksRecorder, class Report, class Cull, class Spread>
S measure_entries(const AdoptedBuild<S, SizeGetter, HardlinksRecorder, Report, Cull, Spread>& build,
                  std::unique_ptr<fs_scan::Directory> directory,
                  typename Spread::Pending& pending) {
  using W =
      fs_scan::AdoptedWalker<InfoOf<S>, S, SizeGetter, HardlinksRecorder, Report, Cull, Spread>;
  const W w(build);
  auto info = W::holding(std::move(directory));
  const std::size_t n = info.child_count();
  if (n == 0) return S{};
  const S sum = w.walker.sum(fs_scan::FsPath{}, info, n, pending);
  w.count(sum);
  return sum;
}

}  // namespace vorn
