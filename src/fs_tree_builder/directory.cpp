#include "fs_tree_builder/directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn::fs_scan {

namespace {

// Large enough that most directories are read in one call.
constexpr std::size_t kListingBuffer = 64 * 1024;
// Directories with at least this many entries read their entries' status in parallel.
constexpr std::size_t kParallelStatus = 256;
// Directories with at least this many entries may leave their entries' status to the entries'
// builds (defer_status): smaller ones are read in the time a request for work takes.
constexpr std::size_t kDeferredStatus = 1024;

struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

Metadata to_metadata(const struct stat& st) {
  Metadata m;
  m.is_dir = S_ISDIR(st.st_mode);
  m.is_regular = S_ISREG(st.st_mode);
  m.kind = file_kind(st.st_mode);
  m.dev = static_cast<DeviceNumber>(st.st_dev);
  m.ino = static_cast<std::uint64_t>(st.st_ino);
  m.nlink = static_cast<std::uint32_t>(st.st_nlink);  // the kernel's count has 32 bits
  m.len = static_cast<std::uint64_t>(st.st_size);
  m.blocks = static_cast<std::uint64_t>(st.st_blocks);
  return m;
}

Metadata to_metadata(const struct statx& st) {
  Metadata m;
  m.is_dir = S_ISDIR(st.stx_mode);
  m.is_regular = S_ISREG(st.stx_mode);
  m.kind = file_kind(st.stx_mode);
  // makedev gives the same number as st_dev, so both kinds of status compare equal.
  m.dev = static_cast<DeviceNumber>(makedev(st.stx_dev_major, st.stx_dev_minor));
  m.ino = st.stx_ino;
  m.nlink = st.stx_nlink;
  m.len = st.stx_size;
  m.blocks = st.stx_blocks;
  m.mount_root = (st.stx_attributes_mask & st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return m;
}

constexpr unsigned kStatxFields =
    STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_BLOCKS;
// As lstat behaves: no symbolic link followed and no automount triggered.
constexpr int kStatxFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

// The status of `name` relative to `dir_fd`; 0 or an errno. statx costs what fstatat costs
// (measured on Linux 6.18: 1.8 us a call for both, and the same time and CPU for a scan of a
// million entries) and also tells whether a directory is the root of a mount, which a bind
// mount of a directory on its own file system shows in no other field (the device stays).
int stat_at(int dir_fd, const char* name, Metadata& out) {
  struct statx st;
  if (::statx(dir_fd, name, kStatxFlags, kStatxFields, &st) == 0) {
    out = to_metadata(st);
    return 0;
  }
  if (errno != ENOSYS) return errno;
  // A kernel before 4.11, or a sandbox that refuses the call: the plain status, without
  // mount roots.
  struct stat plain;
  if (::fstatat(dir_fd, name, &plain, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  out = to_metadata(plain);
  return 0;
}

bool out_of_descriptors(int error) {
  return error == EMFILE || error == ENFILE;
}

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int open_at(int parent_fd, const char* name, int& error) {
  for (;;) {
    const int fd = ::openat(parent_fd, name, kOpenFlags);
    if (fd >= 0) return fd;
    error = errno;
    if (error != EINTR) return -1;
  }
}

// Descriptors the scan has closed so far: while this moves, waiting for a descriptor can work.
std::atomic<std::uint64_t> descriptors_released{0};

void close_descriptor(int fd) {
  ::close(fd);
  descriptors_released.fetch_add(1, std::memory_order_relaxed);
}

// Waits between attempts when the process is out of descriptors: other workers close one
// with every listing they finish. When none closes anything for a while, no wait can help
// (the limit is below what a scan needs), so the error stands at once; otherwise it stands
// after about three seconds in all.
class Backoff {
 public:
  bool wait() {
    using namespace std::chrono_literals;
    if (waited_ > 3s) return false;
    const auto released = descriptors_released.load(std::memory_order_relaxed);
    if (released != seen_) {
      seen_ = released;
      idle_ = 0us;
    } else if (idle_ > 200ms) {
      return false;
    }
    std::this_thread::sleep_for(pause_);
    waited_ += pause_;
    idle_ += pause_;
    if (pause_ < 10ms) pause_ *= 2;
    return true;
  }

 private:
  std::chrono::microseconds pause_{20};
  std::chrono::microseconds waited_{0};
  std::chrono::microseconds idle_{0};
  std::uint64_t seen_ = descriptors_released.load(std::memory_order_relaxed);
};

std::vector<char>& listing_buffer() {
  thread_local std::vector<char> buffer(kListingBuffer);
  return buffer;
}

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The lister's view of a scan without a filter: every name is kept, and the test vanishes.
struct KeepAll {
  static constexpr bool kLooksIntoDirectories = false;
  static constexpr bool kMarks = false;
  static constexpr bool keeps(const ListedDirectory&, std::string_view) { return true; }
  static constexpr bool keeps_subdirectory(int, std::string_view) { return true; }
};

// With kMarks, what the filter leaves out stays in the listing, marked `excluded` and never
// read, for an export to name.
template <bool kLooks, bool kMarksLeftOut>
struct AskFilter {
  static constexpr bool kLooksIntoDirectories = kLooks;
  static constexpr bool kMarks = kMarksLeftOut;
  const EntryFilter& filter;
  bool keeps(const ListedDirectory& directory, std::string_view name) const {
    return !filter.excludes(directory, name);
  }
  bool keeps_subdirectory(int fd, std::string_view name) const {
    return !filter.excludes_subdirectory(ListedSubdirectory(fd, name));
  }
};

}  // namespace

struct Lister {
  static void start(Directory& dir, int fd) {
    dir.fd_ = fd;
    dir.names_.reserve(1024);
  }

  // Reads the name of every entry `keep` keeps into the shared buffer; 0 or the errno that
  // ended the listing.
  template <class Keep>
  static int read_names(Directory& dir, const Keep& keep) {
    const ListedDirectory listed(dir);
    auto& buffer = listing_buffer();
    for (;;) {
      const long n = ::syscall(SYS_getdents64, dir.fd_, buffer.data(), buffer.size());
      if (n == 0) return 0;
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      for (long off = 0; off < n;) {
        const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer.data() + off);
        off += d->d_reclen;
        if (is_dot_or_dot_dot(d->d_name)) continue;
        const std::size_t length = std::strlen(d->d_name);
        Entry e;
        if (!keep.keeps(listed, std::string_view(d->d_name, length))) {
          if constexpr (!Keep::kMarks) continue;
          e.excluded = true;
        }
        e.name_offset = static_cast<std::uint32_t>(dir.names_.size());
        e.name_length = static_cast<std::uint32_t>(length);
        dir.names_.append(d->d_name, length + 1);  // keeps the NUL for statx
        dir.entries_.push_back(e);
      }
    }
  }

  // Reads the status of the entries [begin, end); the number of subdirectories to open.
  template <class Keep>
  static std::size_t read_range(Directory& dir, std::size_t begin, std::size_t end,
                                const Keep& keep) {
    std::size_t subdirectories = 0;
    for (std::size_t i = begin; i != end; ++i) {
      Entry& e = dir.entries_[i];
      if constexpr (Keep::kMarks) {
        if (e.excluded) continue;
      }
      e.error = stat_at(dir.fd_, dir.names_.data() + e.name_offset, e.metadata);
      if (e.error != 0 || !e.metadata.is_dir) continue;
      if constexpr (Keep::kLooksIntoDirectories) {
        if (!keep.keeps_subdirectory(dir.fd_, dir.entry_name(i))) {
          e.excluded = true;
          continue;
        }
      }
      ++subdirectories;
    }
    return subdirectories;
  }

  // Leaves every entry's status to be read by its build; the descriptor stays for them all.
  // An entry marked left out is never read nor built: nothing waits for it.
  static void defer_entries(Directory& dir) {
    std::size_t unread = 0;
    for (Entry& e : dir.entries_) {
      if (e.excluded) continue;
      e.error = kUnread;
      ++unread;
    }
    dir.deferred_ = true;
    dir.pending_openings_.store(unread, std::memory_order_relaxed);
  }

  // Takes the entries given, reads the status of those without one, and leaves out the
  // subdirectories `keep` refuses among those read here; the directory is open when any
  // status is to be read.
  template <class Keep>
  static void adopt_entries(Directory& dir, const std::vector<AdoptedEntry>& given,
                            const Keep& keep, std::vector<std::size_t>& left_out,
                            bool read = true) {
    std::size_t length = 0;
    for (const auto& e : given) length += e.name.size() + 1;
    dir.names_.reserve(length);
    dir.entries_.reserve(given.size());
    std::size_t subdirectories = 0;
    for (std::size_t i = 0; i != given.size(); ++i) {
      Entry e;
      e.name_offset = static_cast<std::uint32_t>(dir.names_.size());
      e.name_length = static_cast<std::uint32_t>(given[i].name.size());
      dir.names_.append(given[i].name).push_back('\0');
      if (given[i].metadata) {
        e.metadata = *given[i].metadata;
      } else if (read) {
        e.error = stat_at(dir.fd_, dir.names_.data() + e.name_offset, e.metadata);
        if constexpr (Keep::kLooksIntoDirectories) {
          if (e.error == 0 && e.metadata.is_dir &&
              !keep.keeps_subdirectory(dir.fd_, given[i].name)) {
            if constexpr (Keep::kMarks) {
              // Stays, marked, never opened: not a subdirectory to wait for.
              e.excluded = true;
              dir.entries_.push_back(e);
            } else {
              left_out.push_back(i);
              dir.names_.resize(e.name_offset);
            }
            continue;
          }
        }
      }
      if (e.error == 0 && e.metadata.is_dir) ++subdirectories;
      dir.entries_.push_back(e);
    }
    // Entries left unread are counted by defer_entries, and keep the descriptor.
    if (!read) return;
    dir.pending_openings_.store(subdirectories, std::memory_order_relaxed);
    if (subdirectories == 0 && dir.fd_ >= 0) {
      close_descriptor(dir.fd_);
      dir.fd_ = -1;
    }
  }

  static bool reopen(Directory& dir, int& error) {
    const std::unique_lock lock(dir.fd_mutex_);
    return dir.reopen_locked(error);
  }

  template <class Keep>
  static void read_entries(Directory& dir, const Keep& keep) {
    const std::size_t n = dir.entries_.size();
    std::size_t subdirectories = 0;
    if (n < kParallelStatus) {
      subdirectories = read_range(dir, 0, n, keep);
    } else {
      // A large directory would otherwise be one long sequential step on the way to
      // everything below it.
      subdirectories = tbb::parallel_reduce(
          tbb::blocked_range<std::size_t>(0, n, kParallelStatus / 2), std::size_t{0},
          [&](const tbb::blocked_range<std::size_t>& r, std::size_t acc) {
            return acc + read_range(dir, r.begin(), r.end(), keep);
          },
          [](std::size_t a, std::size_t b) { return a + b; });
    }
    if constexpr (Keep::kLooksIntoDirectories && !Keep::kMarks) {
      std::erase_if(dir.entries_, [](const Entry& e) { return e.excluded; });
    }
    dir.pending_openings_.store(subdirectories, std::memory_order_relaxed);
    if (subdirectories == 0) {
      close_descriptor(dir.fd_);
      dir.fd_ = -1;
    }
  }
};

Directory::~Directory() {
  if (fd_ >= 0) close_descriptor(fd_);
}

void Directory::release_opening() const {
  if (pending_openings_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // Every subdirectory holds its own descriptor now; nobody uses this one any more.
    const std::unique_lock lock(fd_mutex_);
    if (fd_ >= 0) close_descriptor(fd_);
    fd_ = -1;
  }
}

int Directory::open_child(const char* c_name, int& error) const {
  Backoff backoff;
  for (;;) {
    {
      const std::shared_lock lock(fd_mutex_);
      if (fd_ >= 0) {
        const int fd = open_at(fd_, c_name, error);
        if (fd >= 0 || !out_of_descriptors(error)) return fd;
      }
    }
    {
      const std::unique_lock lock(fd_mutex_);
      if (fd_ < 0 && !reopen_locked(error) && !out_of_descriptors(error)) return -1;
      if (fd_ >= 0) {
        const int fd = open_at(fd_, c_name, error);
        if (fd >= 0 || !out_of_descriptors(error)) return fd;
      }
    }
    give_up_ancestor_descriptors();
    if (!backoff.wait()) return -1;
  }
}

void Directory::read_status(std::size_t i) const {
  Entry& e = entries_[i];
  const char* name = names_.data() + e.name_offset;
  Backoff backoff;
  int error = 0;
  for (;;) {
    {
      const std::shared_lock lock(fd_mutex_);
      if (fd_ >= 0) {
        e.error = stat_at(fd_, name, e.metadata);
        return;
      }
    }
    {
      const std::unique_lock lock(fd_mutex_);
      if (fd_ >= 0 || reopen_locked(error)) {
        e.error = stat_at(fd_, name, e.metadata);
        return;
      }
    }
    if (!out_of_descriptors(error)) break;
    give_up_ancestor_descriptors();
    if (!backoff.wait()) break;
  }
  // The directory is gone, or no descriptor came: the entry's status cannot be read.
  e.error = error;
}

void Directory::give_up_ancestor_descriptors() const {
  // Only directories still waiting for subdirectories keep a descriptor; those can open
  // themselves again later, while this opening cannot wait for them.
  for (const Directory* d = parent_; d != nullptr; d = d->parent_) {
    if (d->pending_openings_.load(std::memory_order_relaxed) == 0) continue;
    const std::unique_lock lock(d->fd_mutex_);
    if (d->fd_ >= 0) close_descriptor(d->fd_);
    d->fd_ = -1;
  }
}

bool Directory::reopen_locked(int& error) const {
  // The names from here up to the nearest ancestor that is open, or to the root.
  std::vector<const Directory*> chain{this};
  int fd = -1;
  for (const Directory* d = parent_; d != nullptr && fd < 0; d = d->parent_) {
    const std::shared_lock lock(d->fd_mutex_);
    if (d->fd_ >= 0) {
      fd = open_at(d->fd_, chain.back()->c_name_, error);
      if (fd < 0) return false;
      chain.pop_back();
    } else {
      chain.push_back(d);
    }
  }
  if (fd < 0) {
    fd = open_at(AT_FDCWD, chain.back()->c_name_, error);
    if (fd < 0) return false;
    chain.pop_back();
  }
  while (!chain.empty()) {
    const int next = open_at(fd, chain.back()->c_name_, error);
    close_descriptor(fd);
    if (next < 0) return false;
    fd = next;
    chain.pop_back();
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || static_cast<DeviceNumber>(st.st_dev) != dev_ ||
      static_cast<std::uint64_t>(st.st_ino) != ino_) {
    // Renamed or replaced since it was listed: its remaining subdirectories are not ours.
    close_descriptor(fd);
    error = ENOENT;
    return false;
  }
  fd_ = fd;
  return true;
}

const Directory* Directory::repeated_ancestor_below_mount(const Metadata& sub) const {
  // The directories from the nearest mount root down to this one share the subdirectory's
  // mount, inside which it cannot be any of them; a new mount root can be any ancestor.
  const Directory* from = starts_mount(sub) ? this : mount_->parent_;
  for (const Directory* d = from; d != nullptr; d = d->parent_) {
    if (d->ino_ == sub.ino && d->dev_ == sub.dev) return d;
  }
  return nullptr;
}

std::string Directory::path() const {
  std::vector<std::string_view> names;
  for (const Directory* d = this; d != nullptr; d = d->parent_) names.push_back(d->name_);
  std::size_t length = 0;
  for (auto n : names) length += n.size() + 1;
  std::string out;
  out.reserve(length);
  out += names.back();
  // Appended in place: a path thousands of levels deep is built in linear time.
  for (auto it = names.rbegin() + 1; it != names.rend(); ++it) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += *it;
  }
  return out;
}

std::string_view ListedDirectory::path() const {
  if (!path_) path_ = directory_.path();
  return *path_;
}

std::string_view ListedDirectory::name() const {
  return directory_.name();
}

std::vector<std::uint64_t>& ListedDirectory::filter_state() const {
  return directory_.filter_state();
}

const std::vector<std::uint64_t>* ListedDirectory::parent_filter_state() const {
  const Directory* parent = directory_.parent();
  return parent ? &parent->filter_state() : nullptr;
}

Listing open_and_list(const Directory* parent, std::string_view name, const char* c_name,
                      const Metadata& metadata, const EntryFilter* filter, LeftOut left_out,
                      bool defer_status) {
  Listing result;
  int error = 0;
  int fd = -1;
  if (parent) {
    fd = parent->open_child(c_name, error);
    // The listing below needs only the new descriptor.
    parent->release_opening();
  } else {
    Backoff backoff;
    while ((fd = open_at(AT_FDCWD, c_name, error)) < 0 && out_of_descriptors(error) &&
           backoff.wait()) {
    }
  }
  if (fd < 0) {
    result.open_error = error;
    return result;
  }
  auto dir = std::make_unique<Directory>(parent, name, c_name, metadata);
  Lister::start(*dir, fd);
  auto list = [&]<class Keep>(const Keep& keep) {
    result.list_error = Lister::read_names(*dir, keep);
    if (defer_status && !Keep::kLooksIntoDirectories && dir->size() >= kDeferredStatus) {
      Lister::defer_entries(*dir);
    } else {
      Lister::read_entries(*dir, keep);
    }
  };
  const bool marks = left_out == LeftOut::Marked;
  if (filter == nullptr) {
    list(KeepAll{});
  } else if (filter->looks_into_directories()) {
    marks ? list(AskFilter<true, true>{*filter}) : list(AskFilter<true, false>{*filter});
  } else {
    marks ? list(AskFilter<false, true>{*filter}) : list(AskFilter<false, false>{*filter});
  }
  result.directory = std::move(dir);
  return result;
}

Listing adopt_directory(const Directory* parent, std::string_view name, const char* c_name,
                        const Metadata& metadata, const std::vector<AdoptedEntry>& entries,
                        const EntryFilter* filter, LeftOut left_out, bool defer_status) {
  Listing result;
  auto dir = std::make_unique<Directory>(parent, name, c_name, metadata);
  const bool to_read = std::any_of(entries.begin(), entries.end(),
                                   [](const AdoptedEntry& e) { return e.metadata == nullptr; });
  if (to_read && !Lister::reopen(*dir, result.open_error)) return result;
  const bool looks = filter != nullptr && filter->looks_into_directories();
  if (defer_status && !looks &&
      std::none_of(entries.begin(), entries.end(),
                   [](const AdoptedEntry& e) { return e.metadata != nullptr; })) {
    // Entries all still to be read, given by a deferred directory: read by their builds, in
    // parallel, as where they were listed, however few came. Read here, one after another,
    // half a large directory would take as long as its whole listing on one thread.
    Lister::adopt_entries(*dir, entries, KeepAll{}, result.left_out, /*read=*/false);
    Lister::defer_entries(*dir);
    result.directory = std::move(dir);
    return result;
  }
  if (looks && left_out == LeftOut::Marked) {
    Lister::adopt_entries(*dir, entries, AskFilter<true, true>{*filter}, result.left_out);
  } else if (looks) {
    Lister::adopt_entries(*dir, entries, AskFilter<true, false>{*filter}, result.left_out);
  } else {
    Lister::adopt_entries(*dir, entries, KeepAll{}, result.left_out);
  }
  result.directory = std::move(dir);
  return result;
}

long ListedSubdirectory::read_file_start(std::string_view file, char* buffer,
                                         std::size_t size) const {
  std::string path;
  path.reserve(name_.size() + 1 + file.size());
  path.append(name_).append(1, '/').append(file);
  // The status first: most directories hold no such file, and nothing but a regular file is
  // ever opened (opening a device or a pipe could block or have effects).
  struct stat st;
  if (::fstatat(parent_fd_, path.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return -1;
  const int fd = ::openat(parent_fd_, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return static_cast<long>(got);
}

int read_metadata(const char* path, Metadata& out) {
  return stat_at(AT_FDCWD, path, out);
}

std::string join_path(std::string_view parent, std::string_view name) {
  std::string out;
  out.reserve(parent.size() + 1 + name.size());
  out += parent;
  if (!parent.empty() && parent.back() != '/') out += '/';
  out += name;
  return out;
}

std::string path_below(const Directory* parent, std::string_view name) {
  if (parent == nullptr) return std::string(name);
  return join_path(parent->path(), name);
}

}  // namespace vorn::fs_scan
