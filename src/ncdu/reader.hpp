#pragma once
// Reading an ncdu JSON export (what `ncdu -o`, `gdu -o` and `vorn --ncdu-output` write) into
// the tree a scan of the same entries builds: each directory's size summed from its entries in
// the chosen quantity, levels below the depth limit folded into their ancestors, the
// multiply-linked files recorded for deduplication.
#include <cstdint>
#include <optional>
#include <vector>

#include "data_tree.hpp"
#include "hardlink/excess_paths.hpp"
#include "hardlink/hardlink_list.hpp"
#include "util/expected.hpp"
#include "util/os_string_display.hpp"
#include "util/runtime_error.hpp"
#include "util/size.hpp"

namespace vorn::ncdu {

// What an info object says of an entry's size.
struct EntrySizes {
  std::uint64_t asize = 0;  // apparent size in bytes
  std::uint64_t dsize = 0;  // disk usage in bytes: allocated blocks times 512
  // Whether the entry's status was read, so that it is an item: not for an info object with
  // "read_error", nor for a directory with "read_error" and neither a size nor a device (a
  // root whose status failed: the format makes every root a directory).
  bool measured = true;
};

// What one entry counts in each quantity. An entry whose status could not be read counts what
// it carries and, as in a scan, no item.
struct ApparentSizeOf {
  using Size = Bytes;
  static Bytes of(const EntrySizes& e) { return Bytes{e.asize}; }
};
struct BlockSizeOf {
  using Size = Bytes;
  static Bytes of(const EntrySizes& e) { return Bytes{e.dsize}; }
};
struct BlockCountOf {
  using Size = Blocks;
  static Blocks of(const EntrySizes& e) {
    return Blocks{e.dsize / 512 + (e.dsize % 512 != 0 ? 1 : 0)};
  }
};
struct ItemCountOf {
  using Size = Items;
  static Items of(const EntrySizes& e) { return Items{e.measured ? 1u : 0u}; }
};

// An export read back.
template <Size S>
struct Import {
  // The tree, with a nameless root: hardlink paths are recorded below the root, so that
  // deduplication meets them as it meets a scan's (whose joined root is nameless too), even
  // when the root's children are paths of their own. root_name names it afterwards.
  DataTree<OsStringDisplay, S> tree;
  OsStringDisplay root_name;
  // The multiply-linked files, when they were asked for; their link counts already settled.
  std::optional<HardlinkList<S>> links;
  // The files met through more paths than the links their entries give (paths from the root).
  std::vector<ExcessPaths> excess;
  // False when a shared file is recorded without a link count ("hlnkc" alone, as gdu writes):
  // its links outside the tree, if any, are not known.
  bool link_counts_known = true;
};

// Reads one export from `fd`. A faulty export is a DeserializationFailure whose message ends
// with " at line L column C"; sizes that add up past 2^64 - 1 are an InvalidInputReflection.
// With kLinks, every non-directory entry with an inode number and more than one link (or, when
// the export gives no link count, with "hlnkc") is recorded, on the device it or its nearest
// ancestor names. A root named "(total)" with no size and no device is the join of several path
// arguments vorn writes, no entry of its own: it counts nothing, as a scan's joined root.
template <class Measure, bool kLinks>
Expected<Import<typename Measure::Size>, RuntimeError> read_export(int fd, std::uint64_t max_depth);

#define VORN_NCDU_READ(EXT, MEASURE)                                                      \
  EXT template Expected<Import<MEASURE::Size>, RuntimeError> read_export<MEASURE, false>( \
      int, std::uint64_t);                                                                \
  EXT template Expected<Import<MEASURE::Size>, RuntimeError> read_export<MEASURE, true>(  \
      int, std::uint64_t);

VORN_NCDU_READ(extern, ApparentSizeOf)
VORN_NCDU_READ(extern, BlockSizeOf)
VORN_NCDU_READ(extern, BlockCountOf)
VORN_NCDU_READ(extern, ItemCountOf)

}  // namespace vorn::ncdu
