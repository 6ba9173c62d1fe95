#pragma once
// Entry metadata as the scan reads it (lstat semantics) and the four size getters.
#include <cstdint>

#include "util/device.hpp"
#include "util/file_kind.hpp"
#include "util/size.hpp"

namespace vorn {

// The fields of an entry's own status (symbolic links not followed), widened to 64 bits but
// for the link count, which the kernel keeps in 32. Every listed entry holds one until its
// directory is finished, so the fields are ordered to leave no holes: 40 bytes, not 56.
struct Metadata {
  DeviceNumber dev = 0;
  std::uint64_t ino = 0;
  std::uint64_t len = 0;     // st_size
  std::uint64_t blocks = 0;  // st_blocks, in 512-byte units
  std::uint32_t nlink = 0;
  bool is_dir = false;
  // A regular file: what an export marks as neither a directory nor "notreg". It fits in the
  // padding of the 40 bytes.
  bool is_regular = false;
  // The root of a mount, a bind mount included (always false where the kernel cannot tell).
  bool mount_root = false;
  // What it is, for the chart's colours; in the last byte of padding.
  FileKind kind = FileKind::Plain;
};

// The length field: bytes of a file, target length of a symbolic link.
struct GetApparentSize {
  using Size = Bytes;
  static Bytes get_size(const Metadata& m) { return Bytes{m.len}; }
};

// Allocated 512-byte blocks times 512.
struct GetBlockSize {
  using Size = Bytes;
  static Bytes get_size(const Metadata& m) { return Bytes{m.blocks * 512}; }
};

// Allocated 512-byte blocks, unchanged.
struct GetBlockCount {
  using Size = Blocks;
  static Blocks get_size(const Metadata& m) { return Blocks{m.blocks}; }
};

// One per entry, whatever it is: a subtree's size is the number of entries in it.
struct GetItemCount {
  using Size = Items;
  static Items get_size(const Metadata&) { return Items{1}; }
};

}  // namespace vorn
