#pragma once
// ExportName: the name of a node of an export scan, with what the export writes of its entry.
// The chart's tree keeps a name and one size; an export needs both sizes, the device, the inode
// and link count of a multiply-linked file, the kind of entry and what kept it from being read,
// so the scan that feeds it carries them in the node's name.
#include <cstdint>

#include "util/device.hpp"
#include "util/os_string_display.hpp"

namespace vorn::ncdu {

// What an entry was, as far as its status tells.
enum class Kind : std::uint8_t {
  Unknown,    // its status was never read, or could not be
  Directory,  // written as an array, its entries after its info object
  Regular,    // a regular file
  Other,      // a symbolic link, a device, a socket or a pipe ("notreg")
};

// Why an entry was not scanned.
enum class Exclusion : std::uint8_t {
  None,
  Pattern,          // an exclusion option left it out ("pattern")
  OtherFileSystem,  // a mount point that --one-file-system does not enter ("otherfs")
};

// Every node of an export scan holds one: 40 bytes, the link count in 32 bits as the kernel
// keeps it.
struct EntryFacts {
  std::uint64_t asize = 0;   // the length field
  std::uint64_t blocks = 0;  // 512-byte blocks allocated
  DeviceNumber dev = 0;
  std::uint64_t ino = 0;
  std::uint32_t nlink = 0;
  Kind kind = Kind::Unknown;
  // The status could not be read, the directory could not be listed (wholly or partly), or it
  // repeats one of its ancestors and was not entered.
  bool read_error = false;
  Exclusion excluded = Exclusion::None;

  friend bool operator==(const EntryFacts&, const EntryFacts&) = default;
};

static_assert(sizeof(EntryFacts) == 40);

struct ExportName {
  OsStringDisplay name;
  EntryFacts facts;

  friend bool operator==(const ExportName&, const ExportName&) = default;
};

}  // namespace vorn::ncdu
