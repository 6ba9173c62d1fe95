#include "fs_tree_builder/directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace vorn::fs_scan {

namespace {

// Large enough that most directories are read in one call.
constexpr std::size_t kListingBuffer = 64 * 1024;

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
  m.dev = static_cast<DeviceNumber>(st.st_dev);
  m.ino = static_cast<std::uint64_t>(st.st_ino);
  m.nlink = static_cast<std::uint64_t>(st.st_nlink);
  m.len = static_cast<std::uint64_t>(st.st_size);
  m.blocks = static_cast<std::uint64_t>(st.st_blocks);
  return m;
}

bool out_of_descriptors(int error) {
  return error == EMFILE || error == ENFILE;
}

// Opens a directory; when the process is out of descriptors, waits for other workers to
// close theirs (each finished listing closes one) and tries again, for about ten seconds
// in all before giving the error to the caller.
int open_directory(int parent_fd, const char* name, int& error) {
  using namespace std::chrono_literals;
  auto pause = 50us;
  auto waited = 0us;
  for (;;) {
    const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    error = errno;
    if (error == EINTR) continue;
    if (!out_of_descriptors(error) || waited > 10s) return -1;
    std::this_thread::sleep_for(pause);
    waited += pause;
    if (pause < 10ms) pause *= 2;
  }
}

std::vector<char>& listing_buffer() {
  thread_local std::vector<char> buffer(kListingBuffer);
  return buffer;
}

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

struct Lister {
  static void start(Directory& dir, int fd) {
    dir.fd_ = fd;
    dir.names_.reserve(1024);
  }

  // Reads every entry name into the shared buffer; 0 or the errno that ended the listing.
  static int read_names(Directory& dir) {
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
        e.name_offset = static_cast<std::uint32_t>(dir.names_.size());
        e.name_length = static_cast<std::uint32_t>(length);
        dir.names_.append(d->d_name, length + 1);  // keeps the NUL for fstatat
        dir.entries_.push_back(e);
      }
    }
  }

  static void read_entries(Directory& dir) {
    std::size_t subdirectories = 0;
    for (auto& e : dir.entries_) {
      struct stat st;
      if (::fstatat(dir.fd_, dir.names_.data() + e.name_offset, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        e.error = errno;
        continue;
      }
      e.metadata = to_metadata(st);
      if (e.metadata.is_dir) ++subdirectories;
    }
    dir.pending_openings_.store(subdirectories, std::memory_order_relaxed);
    if (subdirectories == 0) {
      ::close(dir.fd_);
      dir.fd_ = -1;
    }
  }
};

Directory::~Directory() {
  if (fd_ >= 0) ::close(fd_);
}

void Directory::release_opening() const {
  if (pending_openings_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // Every subdirectory holds its own descriptor now; nobody uses this one any more.
    auto* self = const_cast<Directory*>(this);
    ::close(self->fd_);
    self->fd_ = -1;
  }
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

Listing open_and_list(const Directory* parent, std::string_view name, const char* c_name) {
  Listing result;
  int error = 0;
  const int fd = open_directory(parent ? parent->fd() : AT_FDCWD, c_name, error);
  if (fd < 0) {
    result.open_error = error;
    return result;
  }
  auto dir = std::make_unique<Directory>(parent, name);
  Lister::start(*dir, fd);
  result.list_error = Lister::read_names(*dir);
  Lister::read_entries(*dir);
  result.directory = std::move(dir);
  return result;
}

int read_metadata(const char* path, Metadata& out) {
  struct stat st;
  if (::lstat(path, &st) != 0) return errno;
  out = to_metadata(st);
  return 0;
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
