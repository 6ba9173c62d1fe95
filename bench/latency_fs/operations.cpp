// Read-only pass-through of the source with nothing cached by the kernel.
//
// Every entry and attribute goes back with a timeout of 0, so the kernel asks again the
// next time: a path walk revalidates each component with a LOOKUP and a stat then sends a
// GETATTR, as a network client that trusts nothing it has seen. A missing name is an error
// reply, not a negative entry, so it is not remembered either. READDIRPLUS is refused: it
// would hand out attributes with the listing and let a scan skip its lookups; symlinks are
// not cached (no FUSE_CAP_CACHE_SYMLINKS) and readdir results are not kept
// (cache_readdir off).
//
// The requests a process waits for (lookup, getattr, readlink, opendir, readdir, open,
// read, statfs) each take a turn of the asking process at the gate. Forget and release are
// not gated: the kernel sends them by itself, with no process waiting (release goes in the
// background, and carries no pid). Everything that would change the tree fails with EROFS
// at once; the rest (flush, fsync, xattrs, access) is left unimplemented, which the kernel
// takes as "nothing to do" and stops asking.
//
// The kernel may check permissions itself (default_permissions) or leave them to the
// daemon. It is left to the daemon here, which reads everything as root: only the user who
// mounted can reach the mount (no allow_other), and that user is root in the benchmarks.
#include "operations.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vorn::latency_fs {
namespace {

Served& served(fuse_req_t req) {
  return *static_cast<Served*>(fuse_req_userdata(req));
}

// The asking thread (the kernel sends its thread id, not its process id).
pid_t asker(fuse_req_t req) {
  return fuse_req_ctx(req)->pid;
}

void reply_errno(fuse_req_t req) {
  fuse_reply_err(req, errno);
}

// An open directory of the source and where the kernel's reading has got to. An entry read
// from the source that did not fit in the last reply is kept for the next.
struct DirHandle {
  DIR* dir = nullptr;
  off_t offset = 0;
  dirent* pending = nullptr;
  std::mutex mutex;  // the kernel reads one open directory in order, but this is cheap
};

DirHandle& dir_handle(const fuse_file_info* fi) {
  return *reinterpret_cast<DirHandle*>(static_cast<std::uintptr_t>(fi->fh));
}

constexpr std::size_t failed = SIZE_MAX;

// Fills `buffer` with the entries from `offset` on, in the source's getdents order; an
// offset is the source's own d_off of the entry before, so seekdir finds it. Returns the
// bytes used, or `failed` with errno set.
std::size_t fill_listing(fuse_req_t req, DirHandle& d, std::vector<char>& buffer, off_t offset) {
  std::lock_guard lock(d.mutex);
  if (offset != d.offset) {
    ::seekdir(d.dir, offset);
    d.pending = nullptr;
    d.offset = offset;
  }
  std::size_t used = 0;
  for (;;) {
    if (d.pending == nullptr) {
      errno = 0;
      d.pending = ::readdir(d.dir);
      if (d.pending == nullptr) return errno != 0 && used == 0 ? failed : used;
    }
    struct stat st {};
    st.st_ino = d.pending->d_ino;
    st.st_mode = DTTOIF(d.pending->d_type);
    const off_t next = d.pending->d_off;
    const std::size_t length = fuse_add_direntry(req, buffer.data() + used, buffer.size() - used,
                                                 d.pending->d_name, &st, next);
    if (length > buffer.size() - used) return used;  // kept for the next reply
    used += length;
    d.pending = nullptr;
    d.offset = next;
  }
}

void on_init(void*, fuse_conn_info* conn) {
  conn->want &= ~(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO | FUSE_CAP_CACHE_SYMLINKS);
}

void on_lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  auto& s = served(req);
  ClientGate::Turn turn(s.gate, asker(req));
  const std::string path = s.tree.child_path(parent, name);
  fuse_entry_param entry{};
  if (::fstatat(s.tree.root_fd(), path.c_str(), &entry.attr, AT_SYMLINK_NOFOLLOW) != 0) {
    return reply_errno(req);
  }
  entry.ino = s.tree.remember(path, entry.attr);
  entry.attr_timeout = 0;
  entry.entry_timeout = 0;
  // An interrupted request never reaches the kernel, which will then never forget it.
  if (fuse_reply_entry(req, &entry) != 0) s.tree.forget(entry.ino, 1);
}

void on_forget(fuse_req_t req, fuse_ino_t ino, std::uint64_t lookups) {
  served(req).tree.forget(ino, lookups);
  fuse_reply_none(req);
}

void on_forget_multi(fuse_req_t req, std::size_t count, fuse_forget_data* forgets) {
  auto& tree = served(req).tree;
  for (std::size_t i = 0; i < count; ++i) tree.forget(forgets[i].ino, forgets[i].nlookup);
  fuse_reply_none(req);
}

void on_getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  auto& s = served(req);
  ClientGate::Turn turn(s.gate, asker(req));
  struct stat st {};
  if (::fstatat(s.tree.root_fd(), s.tree.path_of(ino).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return reply_errno(req);
  }
  fuse_reply_attr(req, &st, 0);
}

void on_readlink(fuse_req_t req, fuse_ino_t ino) {
  auto& s = served(req);
  ClientGate::Turn turn(s.gate, asker(req));
  char target[PATH_MAX + 1];
  const ssize_t n = ::readlinkat(s.tree.root_fd(), s.tree.path_of(ino).c_str(), target, PATH_MAX);
  if (n < 0) return reply_errno(req);
  target[n] = '\0';
  fuse_reply_readlink(req, target);
}

void on_opendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  auto& s = served(req);
  ClientGate::Turn turn(s.gate, asker(req));
  const int fd = ::openat(s.tree.root_fd(), s.tree.path_of(ino).c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return reply_errno(req);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int e = errno;
    ::close(fd);
    return (void)fuse_reply_err(req, e);
  }
  auto* handle = new DirHandle{.dir = dir};
  fi->fh = reinterpret_cast<std::uintptr_t>(handle);
  fi->cache_readdir = 0;
  fi->keep_cache = 0;
  if (fuse_reply_open(req, fi) != 0) {
    ::closedir(dir);
    delete handle;
  }
}

// Fills one reply of at most `size` bytes from `offset` on, in the source's getdents
// order; an offset is the source's own d_off of the entry before, so seekdir finds it.
void on_readdir(fuse_req_t req, fuse_ino_t, std::size_t size, off_t offset, fuse_file_info* fi) {
  auto& s = served(req);
  ClientGate::Turn turn(s.gate, asker(req));
  std::vector<char> buffer(size);
  const std::size_t used = fill_listing(req, dir_handle(fi), buffer, offset);
  // Answered once the handle is let go: with the answer the kernel may release it.
  if (used == failed) return reply_errno(req);
  fuse_reply_buf(req, buffer.data(), used);
}

void on_releasedir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  DirHandle* handle = &dir_handle(fi);
  ::closedir(handle->dir);
  delete handle;
  fuse_reply_err(req, 0);
}

void on_open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  if ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & (O_TRUNC | O_APPEND | O_CREAT)) != 0) {
    return (void)fuse_reply_err(req, EROFS);
  }
  auto& s = served(req);
  ClientGate::Turn turn(s.gate, asker(req));
  const int fd =
      ::openat(s.tree.root_fd(), s.tree.path_of(ino).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return reply_errno(req);
  fi->fh = static_cast<std::uint64_t>(fd);
  fi->keep_cache = 0;
  if (fuse_reply_open(req, fi) != 0) ::close(fd);
}

void on_read(fuse_req_t req, fuse_ino_t, std::size_t size, off_t offset, fuse_file_info* fi) {
  auto& s = served(req);
  ClientGate::Turn turn(s.gate, asker(req));
  // The data is spliced from the source file when the kernel allows, not copied through.
  fuse_bufvec data{};
  data.count = 1;
  data.buf[0].size = size;
  data.buf[0].flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK);
  data.buf[0].fd = static_cast<int>(fi->fh);
  data.buf[0].pos = offset;
  fuse_reply_data(req, &data, FUSE_BUF_SPLICE_MOVE);
}

void on_release(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  ::close(static_cast<int>(fi->fh));
  fuse_reply_err(req, 0);
}

void on_statfs(fuse_req_t req, fuse_ino_t) {
  auto& s = served(req);
  ClientGate::Turn turn(s.gate, asker(req));
  struct statvfs st {};
  if (::fstatvfs(s.tree.root_fd(), &st) != 0) return reply_errno(req);
  fuse_reply_statfs(req, &st);
}

// Any request that would change the tree, whatever its other arguments.
constexpr auto refuse = [](fuse_req_t req, auto...) { fuse_reply_err(req, EROFS); };

}  // namespace

fuse_lowlevel_ops operations() {
  fuse_lowlevel_ops ops{};
  ops.init = on_init;
  ops.lookup = on_lookup;
  ops.forget = on_forget;
  ops.forget_multi = on_forget_multi;
  ops.getattr = on_getattr;
  ops.readlink = on_readlink;
  ops.opendir = on_opendir;
  ops.readdir = on_readdir;
  ops.releasedir = on_releasedir;
  ops.open = on_open;
  ops.read = on_read;
  ops.release = on_release;
  ops.statfs = on_statfs;
  ops.setattr = refuse;
  ops.mknod = refuse;
  ops.mkdir = refuse;
  ops.unlink = refuse;
  ops.rmdir = refuse;
  ops.symlink = refuse;
  ops.rename = refuse;
  ops.link = refuse;
  ops.write = refuse;
  ops.create = refuse;
  ops.setxattr = refuse;
  ops.removexattr = refuse;
  ops.fallocate = refuse;
  ops.copy_file_range = refuse;
  return ops;
}

}  // namespace vorn::latency_fs
