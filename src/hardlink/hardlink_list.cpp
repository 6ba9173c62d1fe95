/*
 * Records inodes and their paths from many threads, each inode in the one shard its hash selects.
 * Within a shard, add() finds a key through the slots, which hold positions in the dense entries,
 * so both vectors must change together under the shard's lock. Once adding is over,
 * raise_links_to_paths() settles the link counts in place, and into_reflection() or par_clear()
 * empties the shards.
 */
#include "hardlink/hardlink_list.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <random>
#include <thread>

namespace vorn {

namespace {

// The 64-bit finaliser of MurmurHash3: every input bit reaches every output bit.
constexpr std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

std::uint64_t draw_seed() {
  std::uint64_t seed = 0;
  try {
    std::random_device device;
    seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  } catch (...) {
    // No entropy source: the clock still varies the seed between runs.
  }
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return mix(seed ^ static_cast<std::uint64_t>(now));
}

// Measured with 15 threads doing nothing but add(): 64 shards spent about twice as long
// waiting on each other as 1024 did; an empty shard costs 128 bytes.
std::size_t default_shard_count() {
  const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
  return threads * 64;
}

}  // namespace

std::uint64_t process_hash_seed() {
  static const std::uint64_t seed = draw_seed();
  return seed;
}

// The device goes through a second round because inode numbers repeat across devices: in a single
// round over ino ^ dev, the pairs (1, 2) and (2, 1) would collide.
std::size_t InodeKeyHash::operator()(const InodeKey& key) const noexcept {
  const std::uint64_t h = mix(seed ^ key.ino);
  return static_cast<std::size_t>(mix(h ^ (key.dev + 0x9e3779b97f4a7c15ULL)));
}

template <Size S>
HardlinkList<S>::HardlinkList() : HardlinkList(default_shard_count(), process_hash_seed()) {}

template <Size S>
HardlinkList<S>::HardlinkList(std::size_t shards, std::uint64_t seed)
    : hash_{seed}, shard_count_(std::bit_ceil(std::max<std::size_t>(shards, 2))) {
  // Having at least two shards keeps this below 64, the width at which a shift is undefined. A
  // request for 1000 gives 1024 shards and a shift of 54, leaving the top ten bits as index.
  shift_ = 64 - std::countr_zero(shard_count_);
  shards_ = std::make_unique<Shard[]>(shard_count_);
}

namespace {

// The slot holding `key`, or the free slot where it belongs. `slots` is not empty and has a
// free slot; its size is a power of two. The low bits of the hash pick the first slot to
// look at (the top bits chose the shard).
template <class Slots, class Entries>
std::size_t probe(const Slots& slots, const Entries& entries, std::size_t hash,
                  const InodeKey& key) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = hash & mask;
  while (slots[i].entry != 0 &&
         !(slots[i].hash == hash && entries[slots[i].entry - 1].first == key)) {
    // The mask wraps the walk: with 16 slots, 15 is followed by 0. For an absent key only a free
    // slot ends it.
    i = (i + 1) & mask;
  }
  return i;
}

}  // namespace

template <Size S>
Expected<void, AddError<S>> HardlinkList<S>::add(std::uint64_t ino, DeviceNumber dev, S size,
                                                 std::uint64_t links, std::string path) {
  const InodeKey key{ino, dev};
  const std::size_t hash = hash_(key);
  Shard& shard = shards_[static_cast<std::uint64_t>(hash) >> shift_];
  // Held exclusively from lookup to insertion; otherwise two threads meeting a new inode could
  // both insert it.
  std::unique_lock lock(shard.mutex);
  std::size_t i = shard.slots.empty() ? 0 : probe(shard.slots, shard.entries, hash, key);
  if (shard.slots.empty() || shard.slots[i].entry == 0) {
    // At most half the slots in use keeps probe runs short.
    if (2 * (shard.entries.size() + 1) > shard.slots.size()) {
      // The first entry makes 16 slots; the ninth finds 2 × 9 > 16 and doubles them to 32. The
      // keys are already distinct, so moving a slot needs a free place but no key comparison.
      std::vector<Slot> grown(std::max<std::size_t>(16, 2 * shard.slots.size()));
      const std::size_t mask = grown.size() - 1;
      for (const Slot& slot : shard.slots) {
        if (slot.entry == 0) continue;
        std::size_t k = slot.hash & mask;
        while (grown[k].entry != 0) k = (k + 1) & mask;
        grown[k] = slot;
      }
      shard.slots = std::move(grown);
      // The mask has changed, so the position found earlier no longer holds.
      i = probe(shard.slots, shard.entries, hash, key);
    }
    shard.entries.emplace_back(key, Value<S>{size, links, LinkPathList(std::move(path))});
    shard.slots[i] = Slot{hash, shard.entries.size()};
    return {};
  }
  Value<S>& stored = shard.entries[shard.slots[i].entry - 1].second;
  // Size is compared first, so a finding that differs in both is reported as a size conflict.
  if (stored.size != size)
    return unexpected(AddError<S>{SizeConflict<S>{ino, dev, stored.size, size}});
  if (stored.links != links) {
    return unexpected(AddError<S>{LinksConflict{ino, dev, stored.links, links}});
  }
  stored.paths.add(std::move(path));
  return {};
}

template <Size S>
std::size_t HardlinkList<S>::size() const {
  std::size_t total = 0;
  for (std::size_t i = 0; i < shard_count_; ++i) {
    std::shared_lock lock(shards_[i].mutex);
    total += shards_[i].entries.size();
  }
  return total;
}

template <Size S>
void HardlinkList<S>::par_clear() {
  tbb::parallel_for(std::size_t{0}, shard_count_, [&](std::size_t i) {
    Shard& shard = shards_[i];
    const std::lock_guard lock(shard.mutex);
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<std::pair<InodeKey, Value<S>>>().swap(shard.entries);
    std::vector<Slot>().swap(shard.slots);
  });
}

template <Size S>
std::vector<ExcessPaths> HardlinkList<S>::raise_links_to_paths() {
  std::vector<ExcessPaths> raised;
  for (std::size_t i = 0; i < shard_count_; ++i) {
    std::unique_lock lock(shards_[i].mutex);
    for (auto& [key, value] : shards_[i].entries) {
      if (value.paths.size() <= value.links) continue;
      const auto first = std::min_element(value.paths.begin(), value.paths.end());
      raised.push_back(
          ExcessPaths{.path = *first, .links = value.links, .paths = value.paths.size()});
      // Raised only after the finding took the old count: with 2 links and 3 paths it reports 2,
      // then 3 is stored. An add() still giving 2 would now be a conflict.
      value.links = value.paths.size();
    }
  }
  std::sort(raised.begin(), raised.end(),
            [](const ExcessPaths& a, const ExcessPaths& b) { return a.path < b.path; });
  return raised;
}

template <Size S>
std::vector<ReflectionEntry<S>> HardlinkList<S>::into_reflection() && {
  std::vector<ReflectionEntry<S>> entries;
  entries.reserve(size());
  for (std::size_t i = 0; i < shard_count_; ++i) {
    std::unique_lock lock(shards_[i].mutex);
    for (auto& [key, value] : shards_[i].entries) {
      std::vector<std::string> paths = std::move(value.paths).into_paths();
      // Sorted first because unique() drops only neighbouring repeats.
      std::sort(paths.begin(), paths.end());
      paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
      entries.push_back(
          ReflectionEntry<S>{key.ino, key.dev, value.size, value.links, std::move(paths)});
    }
    shards_[i].entries.clear();
    shards_[i].slots.clear();
  }
  // Shard order depends on the process's seed; sorting by ino and dev, unique as a pair, makes the
  // result independent of it.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.ino != b.ino ? a.ino < b.ino : a.dev < b.dev;
  });
  return entries;
}

// The member templates are defined in this file, so another size type needs a line here and an
// extern one in the header.
template class HardlinkList<Bytes>;
template class HardlinkList<Blocks>;
template class HardlinkList<Items>;

}  // namespace vorn
