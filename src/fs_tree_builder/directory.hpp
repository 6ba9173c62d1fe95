#pragma once
// One opened and listed directory, as the scan keeps it while its children are built.
//
// A directory is opened relative to its parent's descriptor and listed with one large
// getdents64 buffer; every entry is then read with one statx relative to the same
// descriptor. Nothing is ever looked up by a full path, so depth is not bounded by
// PATH_MAX. The names of all entries share one buffer, and full paths are made only when
// an error line or a hardlink record needs one, by walking the parent chain.
//
// The descriptor is needed only until every subdirectory has opened itself: a countdown
// of those openings closes it at the last one, so the number of descriptors held grows
// with the number of directories being worked on, not with the size of the tree.
//
// When the process runs out of descriptors anyway (a low RLIMIT_NOFILE, many threads, a
// deep tree), an opening closes the descriptors its own ancestors keep for their other
// subdirectories and tries again after a pause. A directory whose descriptor was taken
// this way is opened again when next needed: from the nearest ancestor that is still
// open, or from the root path, one component at a time, and checked to be the same
// directory (device and inode) as the one listed.
//
// A directory reached again inside itself (a bind mount of one of its ancestors, met below
// that ancestor) would count the ancestor's contents once more. Within one mount no
// directory can be its own ancestor, so only a directory at or below the root of a mount
// met during the scan can repeat one, and only an ancestor above that mount root: those few
// are compared, device and inode. A tree without a mount inside compares nothing; the check
// is one test per subdirectory.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fs_tree_builder/entry_filter.hpp"
#include "fs_tree_builder/get_size.hpp"

namespace vorn::fs_scan {

// One listed entry: where its name lies in the shared buffer and its status, or the
// error number of reading its status.
struct Entry {
  Metadata metadata;
  std::uint32_t name_offset = 0;
  std::uint32_t name_length = 0;
  int error = 0;
  // Left out by the filter: a subdirectory for what it holds (its status read), or, in a
  // listing that marks what it leaves out, any name (its status never read).
  bool excluded = false;
};

class Directory {
 public:
  // `name` and `c_name` (the same, NUL-terminated) must outlive the directory: the parent's
  // name buffer, or the root path. `metadata` is the directory's own status.
  Directory(const Directory* parent, std::string_view name, const char* c_name,
            const Metadata& metadata)
      : parent_(parent),
        name_(name),
        c_name_(c_name),
        dev_(metadata.dev),
        ino_(metadata.ino),
        mount_(parent == nullptr                ? nullptr
               : parent->starts_mount(metadata) ? this
                                                : parent->mount_) {}
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  const Directory* parent() const { return parent_; }
  std::string_view name() const { return name_; }
  std::size_t size() const { return entries_.size(); }
  const Entry& entry(std::size_t i) const { return entries_[i]; }
  std::string_view entry_name(std::size_t i) const {
    return {names_.data() + entries_[i].name_offset, entries_[i].name_length};
  }
  // The NUL-terminated name, for system calls.
  const char* entry_c_name(std::size_t i) const { return names_.data() + entries_[i].name_offset; }

  // Opens the subdirectory `c_name` of this directory; -1 with `error` set on failure.
  int open_child(const char* c_name, int& error) const;

  // Called once by every subdirectory entry after it tried to open itself; the last call
  // closes this directory's descriptor.
  void release_opening() const;

  // The full path of this directory: the root path with every name below it joined on.
  std::string path() const;

  // The ancestor (this directory or one above it) that the subdirectory entry with status
  // `sub` is the same directory as, or null when it repeats none.
  const Directory* repeated_ancestor(const Metadata& sub) const {
    if (mount_ == nullptr && !starts_mount(sub)) return nullptr;
    return repeated_ancestor_below_mount(sub);
  }

  // What the entry filter keeps for this directory (ListedDirectory::filter_state).
  std::vector<std::uint64_t>& filter_state() const { return filter_state_; }

 private:
  friend struct Lister;
  // Whether the subdirectory entry with status `sub` is the root of a mount (a change of
  // device is one too, for kernels that do not mark mount roots).
  bool starts_mount(const Metadata& sub) const { return sub.mount_root || sub.dev != dev_; }
  const Directory* repeated_ancestor_below_mount(const Metadata& sub) const;
  bool reopen_locked(int& error) const;
  void give_up_ancestor_descriptors() const;

  const Directory* parent_;
  std::string_view name_;
  const char* c_name_;
  DeviceNumber dev_;
  std::uint64_t ino_;
  // The nearest directory from this one up that is the root of a mount met below the scan's
  // root; null when there is none.
  const Directory* mount_;
  // Guards fd_: openings below use it shared, closing and re-opening take it exclusively.
  mutable std::shared_mutex fd_mutex_;
  mutable int fd_ = -1;
  mutable std::atomic<std::size_t> pending_openings_{0};
  std::string names_;
  std::vector<Entry> entries_;
  mutable std::vector<std::uint64_t> filter_state_;
};

// The outcome of opening and listing one directory.
struct Listing {
  std::unique_ptr<Directory> directory;  // null when it could not be opened
  int open_error = 0;                    // errno of the failed opening
  int list_error = 0;                    // errno of a failure while reading the listing
};

// What becomes of the names the filter leaves out: gone from the listing, or kept in it marked
// `excluded`, for an export that names them.
enum class LeftOut { Dropped, Marked };

// Opens `name` relative to `parent` (relative to the working directory for the root, with
// `parent` null), lists it and reads the status of every entry that `filter` (when not null)
// keeps; `metadata` is its status. Counts as the entry's opening for the parent
// (release_opening), whether it succeeds or not.
Listing open_and_list(const Directory* parent, std::string_view name, const char* c_name,
                      const Metadata& metadata, const EntryFilter* filter,
                      LeftOut left_out = LeftOut::Dropped);

// Reads the status of a path without following a final symbolic link; 0 or an errno.
int read_metadata(const char* path, Metadata& out);

// The parent path with `name` appended as one more component: "." gives "./name", "/"
// gives "/name", "dir/" gives "dir/name", "" gives "name".
std::string join_path(std::string_view parent, std::string_view name);

// join_path of a directory's full path and one more name.
std::string path_below(const Directory* parent, std::string_view name);

}  // namespace vorn::fs_scan
