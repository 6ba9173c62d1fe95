#pragma once
// FileKind: what an entry is, as far as the chart's colours tell entries apart (ls's types).
#include <sys/stat.h>

#include <cstdint>

namespace vorn {

// Eight kinds, so that a name can carry one in three bits (util/os_string_display.hpp).
enum class FileKind : std::uint8_t {
  Plain,  // a regular file that is not executable, or an entry of an unknown kind
  Executable,
  Directory,
  Symlink,
  Fifo,
  Socket,
  BlockDevice,
  CharDevice,
};

// The kind of an entry of this mode (st_mode, stx_mode).
inline FileKind file_kind(unsigned mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR:
      return FileKind::Directory;
    case S_IFLNK:
      return FileKind::Symlink;
    case S_IFIFO:
      return FileKind::Fifo;
    case S_IFSOCK:
      return FileKind::Socket;
    case S_IFBLK:
      return FileKind::BlockDevice;
    case S_IFCHR:
      return FileKind::CharDevice;
    case S_IFREG:
      return (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 ? FileKind::Executable : FileKind::Plain;
    default:
      return FileKind::Plain;
  }
}

}  // namespace vorn
