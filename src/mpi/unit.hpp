#pragma once
// A unit of work: entries of one listed directory that another rank is to build.
//
// A directory cannot travel as a descriptor, so a unit carries its place: the chain of names
// from the path argument (as given) down to the directory, each with its device and inode
// and whether it is the root of a mount. The receiving rank re-creates the chain
// (fs_tree_builder/directory.hpp, adopt_directory), re-opens the directory from the path
// argument one component at a time and checks that it is the same directory, so no path
// longer than PATH_MAX is ever formed. The entries carry their names and, when the listing
// rank read it, their status.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs_tree_builder/directory.hpp"
#include "fs_tree_builder/get_size.hpp"
#include "mpi/frontier.hpp"
#include "util/device.hpp"

namespace vorn::mpi {

// How deep the entries of a unit are built: as nodes of `depth` levels, or (depth 0) only
// measured into one sum.
struct UnitHeader {
  UnitKey key;
  std::uint64_t depth = 0;
  // The path argument's device, with --one-file-system.
  std::optional<DeviceNumber> root_device;
};

// Entries `indices` of `directory` (each a subdirectory whose status was read, or any entry
// when `with_status` is false) as one unit's bytes.
std::string encode_unit(const UnitHeader& header, const fs_scan::Directory& directory,
                        const std::vector<std::size_t>& indices, bool with_status = true);

// A unit as received: the place's names and statuses, and the entries.
class Unit {
 public:
  // Reads a unit from its bytes; nothing when they do not hold one.
  static std::optional<Unit> decode(std::string_view bytes);

  const UnitHeader& header() const { return header_; }
  std::size_t entry_count() const { return entries_.size(); }

  // Re-creates the chain and the directory holding the entries; the chain stays alive as long
  // as this unit. The listing is null, with the errno, when the directory had to be opened
  // (entries without status) and could not be. What the filter leaves out is dropped or kept
  // marked (`left_out`), and with `defer_status` many entries without status are left deferred
  // (fs_tree_builder/directory.hpp).
  fs_scan::Listing adopt(const fs_scan::EntryFilter* filter,
                         fs_scan::LeftOut left_out = fs_scan::LeftOut::Dropped,
                         bool defer_status = false);

  // The directory's path as error lines write it.
  std::string path() const;
  std::string_view entry_name(std::size_t i) const { return name(entries_[i].name); }

 private:
  struct Name {
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  struct Level {
    Name name;
    Metadata metadata;
  };
  struct Item {
    Name name;
    bool has_status = false;
    Metadata metadata;
  };
  std::string_view name(Name n) const {
    return std::string_view(names_).substr(n.offset, n.length);
  }
  const char* c_name(Name n) const { return names_.data() + n.offset; }

  UnitHeader header_;
  std::string names_;  // every name, each followed by a NUL
  std::vector<Level> place_;
  std::vector<Item> entries_;
  std::vector<std::unique_ptr<fs_scan::Directory>> ancestors_;
};

}  // namespace vorn::mpi
