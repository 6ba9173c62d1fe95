#pragma once
// HardlinkList<Size>: the concurrent record of multiply-linked files met by a scan.
//
// Scanning threads call add() at once, often for links of the same inode, so
// the map is split into a power-of-two number of shards, each a small
// open-addressing hash table behind its own reader-writer lock. A key is
// hashed once with a seed drawn per process; the top bits of the hash pick
// the shard and the low bits the slot, so threads recording different inodes
// rarely meet on one lock, and an add() holds exactly one lock for its whole
// check-and-insert. Iteration walks the shards in order, holding each one's
// lock shared while it visits that shard, and yields a shard's entries in the
// order they were inserted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "hardlink/excess_paths.hpp"
#include "hardlink/link_path_list.hpp"
#include "hardlink/reflection_entry.hpp"
#include "util/device.hpp"
#include "util/expected.hpp"
#include "util/size.hpp"

namespace vorn {

// Identifies one file across a scan: inode number and device number.
struct InodeKey {
  std::uint64_t ino = 0;
  DeviceNumber dev = 0;
  friend bool operator==(const InodeKey&, const InodeKey&) = default;
};

// What is known about one inode: size and link count of its first finding, and its paths.
template <Size S>
struct Value {
  S size{};
  std::uint64_t links = 0;
  LinkPathList paths;
  friend bool operator==(const Value&, const Value&) = default;
};

// A finding whose size differs from the recorded one; the record is unchanged.
template <Size S>
struct SizeConflict {
  std::uint64_t ino;
  DeviceNumber dev;
  S stored;
  S given;
};

// A finding whose link count differs from the recorded one; the record is unchanged.
struct LinksConflict {
  std::uint64_t ino;
  DeviceNumber dev;
  std::uint64_t stored;
  std::uint64_t given;
};

// Why add() left the record as it was.
template <Size S>
using AddError = std::variant<SizeConflict<S>, LinksConflict>;

// The hash seed of this process, drawn once on first use.
std::uint64_t process_hash_seed();

// Hashes ino, then dev, mixed with a seed.
struct InodeKeyHash {
  std::uint64_t seed = 0;
  std::size_t operator()(const InodeKey& key) const noexcept;
};

template <Size S>
class HardlinkList {
 public:
  // An empty list with the default shard count (64 per hardware thread, rounded up to a
  // power of two) and this process's seed.
  HardlinkList();
  // An empty list with at least `shards` shards (rounded up to a power of two, at least two).
  HardlinkList(std::size_t shards, std::uint64_t seed);

  // A moved-from list is empty and has no shards.
  HardlinkList(HardlinkList&& other) noexcept
      : hash_(other.hash_),
        shard_count_(std::exchange(other.shard_count_, 0)),
        shift_(other.shift_),
        shards_(std::move(other.shards_)) {}
  HardlinkList& operator=(HardlinkList&& other) noexcept {
    hash_ = other.hash_;
    shard_count_ = std::exchange(other.shard_count_, 0);
    shift_ = other.shift_;
    shards_ = std::move(other.shards_);
    return *this;
  }

  // Inserts the inode with `path` alone, or appends `path` when size and link count agree with
  // the stored ones; otherwise changes nothing and returns the conflict. Thread-safe.
  Expected<void, AddError<S>> add(std::uint64_t ino, DeviceNumber dev, S size, std::uint64_t links,
                                  std::string path);

  // Calls f(const InodeKey&, const Value<S>&) once per record, shard by shard, each shard's
  // lock held shared while it is visited; f must not add to this list.
  template <class F>
  void for_each(F&& f) const {
    for_each_in_shards(0, shard_count_, f);
  }
  // The same for the shards [first, last) alone: pieces of the record visited at once.
  template <class F>
  void for_each_in_shards(std::size_t first, std::size_t last, F&& f) const {
    for (std::size_t i = first; i < last; ++i) {
      std::shared_lock lock(shards_[i].mutex);
      for (const auto& [key, value] : shards_[i].entries) f(key, value);
    }
  }

  // Number of recorded inodes.
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  std::size_t shard_count() const { return shard_count_; }

  // Raises the link count of every record with more paths (repeats counted) than links to its
  // number of paths, and returns those records in the order of their first path in byte
  // order. Not to be called while anything adds.
  std::vector<ExcessPaths> raise_links_to_paths();

  // Empties the list, its shards freed on the worker pool: the paths were made by the
  // scanning threads, and one thread freeing them all took a few milliseconds.
  void par_clear();

  // Consumes the list: one entry per inode, repeated paths collapsed, sorted by ino then dev.
  std::vector<ReflectionEntry<S>> into_reflection() &&;

 private:
  // One slot of a shard's open-addressing index: the key's hash and the position of its
  // entry plus one (0 marks a free slot).
  struct Slot {
    std::size_t hash = 0;
    std::size_t entry = 0;
  };
  // Entries are kept densely in insertion order; the slots index them by hash with linear
  // probing. A lookup reads one slot line and, only on a hash match, the entry itself, and
  // growing moves slots only, never the values.
  struct alignas(64) Shard {
    mutable std::shared_mutex mutex;
    std::vector<std::pair<InodeKey, Value<S>>> entries;
    std::vector<Slot> slots;
  };

  InodeKeyHash hash_;
  std::size_t shard_count_ = 0;
  int shift_ = 0;  // 64 − log2(shard_count_): the top bits of the hash pick the shard
  std::unique_ptr<Shard[]> shards_;
};

extern template class HardlinkList<Bytes>;
extern template class HardlinkList<Blocks>;
extern template class HardlinkList<Items>;

}  // namespace vorn
