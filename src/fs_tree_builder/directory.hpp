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
//
// A directory can also be re-created from its place alone (adopt_directory): a chain of
// names from a path argument, each with its device and inode, and the entries to build. It
// holds no descriptor then, and the first subdirectory to open re-opens it from the root
// path, one component at a time, checked as above; the chain answers path(), the ancestor
// comparisons and the filter's questions as the original did. This is how another process
// builds part of a directory that one process listed.
//
// A scan spread over processes may also defer reading the status of a large directory's
// entries (open_and_list's `defer_status`): each entry's status is then read by the worker
// that builds it, so that entries nobody here has started can be given away as names alone.
// The descriptor then stays until every entry is done, not only every subdirectory.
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
// Entry::error of an entry whose status is not read yet (a deferred directory).
inline constexpr int kUnread = -1;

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
                                                : parent->mount_),
        depth_(parent == nullptr ? 0 : parent->depth_ + 1) {}
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  const Directory* parent() const { return parent_; }
  std::string_view name() const { return name_; }
  // The NUL-terminated name.
  const char* c_name() const { return c_name_; }
  DeviceNumber dev() const { return dev_; }
  std::uint64_t ino() const { return ino_; }
  // Levels below the path argument: 0 for the root.
  std::size_t depth() const { return depth_; }
  // Whether this directory is the root of a mount met below the scan's root.
  bool is_mount() const { return mount_ == this; }
  // Whether its entries' statuses are read by their own builds (read_status), each of
  // which then gives up its hold on the descriptor (release_opening) once done with it.
  bool deferred() const { return deferred_; }
  // Reads the status of entry i, which is kUnread; only the worker that builds it calls this.
  void read_status(std::size_t i) const;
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
  std::size_t depth_;
  bool deferred_ = false;
  // Guards fd_: openings below use it shared, closing and re-opening take it exclusively.
  mutable std::shared_mutex fd_mutex_;
  mutable int fd_ = -1;
  mutable std::atomic<std::size_t> pending_openings_{0};
  std::string names_;
  // Written after the listing only in a deferred directory, each entry by its own builder.
  mutable std::vector<Entry> entries_;
  mutable std::vector<std::uint64_t> filter_state_;
};

// The outcome of opening and listing one directory.
struct Listing {
  std::unique_ptr<Directory> directory;  // null when it could not be opened
  int open_error = 0;                    // errno of the failed opening
  int list_error = 0;                    // errno of a failure while reading the listing
  // For adopt_directory: the places, among the entries given, of those the filter left out
  // for what they hold; the directory does not hold them.
  std::vector<std::size_t> left_out;
};

// What becomes of the names the filter leaves out: gone from the listing, or kept in it marked
// `excluded`, for an export that names them.
enum class LeftOut { Dropped, Marked };

// Opens `name` relative to `parent` (relative to the working directory for the root, with
// `parent` null), lists it and reads the status of every entry that `filter` (when not null)
// keeps; `metadata` is its status. Counts as the entry's opening for the parent
// (release_opening), whether it succeeds or not. With `defer_status`, a directory of many
// entries is left deferred instead, unless the filter looks into directories.
Listing open_and_list(const Directory* parent, std::string_view name, const char* c_name,
                      const Metadata& metadata, const EntryFilter* filter,
                      LeftOut left_out = LeftOut::Dropped, bool defer_status = false);

// One entry of a directory re-created from elsewhere: its name and, when it was read there,
// its status.
struct AdoptedEntry {
  std::string_view name;
  const Metadata* metadata = nullptr;  // null: read it here
};

// Re-creates below `parent` (null for the root) the directory `name` (`c_name` the same,
// NUL-terminated; both must outlive it) whose status is `metadata`, holding `entries` in
// their order. Entries whose status is given are taken as they are; the others are read here,
// which opens the directory (from the root path, component by component), and asked of
// `filter` when it looks into directories, as open_and_list does (what it leaves out dropped or
// marked), or, with `defer_status`, deferred as there when none has its status, however few they
// are. When it cannot be opened the directory is
// null and `open_error` says why.
Listing adopt_directory(const Directory* parent, std::string_view name, const char* c_name,
                        const Metadata& metadata, const std::vector<AdoptedEntry>& entries,
                        const EntryFilter* filter, LeftOut left_out = LeftOut::Dropped,
                        bool defer_status = false);

// Reads the status of a path without following a final symbolic link; 0 or an errno.
int read_metadata(const char* path, Metadata& out);

// The parent path with `name` appended as one more component: "." gives "./name", "/"
// gives "/name", "dir/" gives "dir/name", "" gives "name".
std::string join_path(std::string_view parent, std::string_view name);

// join_path of a directory's full path and one more name.
std::string path_below(const Directory* parent, std::string_view name);

}  // namespace vorn::fs_scan
