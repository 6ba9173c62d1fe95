#pragma once
// Frontiers: the directories whose children a rank is building, open to idle ranks.
//
// When the walker starts the children of a listed directory it opens a frontier over them
// and claims each child before building it. An idle rank's request for work is answered
// from the registry of open frontiers: the shallowest one with unclaimed subdirectories
// gives up about half of them, which become one unit (mpi/unit.hpp) for the other rank.
// Shallow directories are taken first because their subtrees are the largest, so a rank
// that gets work is busy for long, and few units travel. Local workers and the giving side
// claim a child with one atomic exchange each, so whichever comes first builds it.
//
// Nothing waits for what was given away. Once its own children are done the walker closes
// the frontier, and each child given away is a placeholder in its slot: a node whose name
// (starting with a NUL byte, which no file name and no argument holds) says which unit and
// which of its entries fills it. Below the depth limit the units given away are collected
// instead, and the subtree's node keeps them as marker children, whose sizes are added when
// they arrive. The result of a unit goes to rank 0 (mpi/assembly.hpp), with the list of the
// units it gave away in turn.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "data_tree.hpp"
#include "fs_tree_builder/directory.hpp"
#include "mpi/tree_codec.hpp"
#include "util/device.hpp"

namespace vorn::mpi {

// A unit's name on every rank: the rank that gave it and that rank's count of units.
struct UnitKey {
  std::uint64_t rank = 0;
  std::uint64_t id = 0;
  friend bool operator==(const UnitKey&, const UnitKey&) = default;
};

struct UnitKeyHash {
  std::size_t operator()(const UnitKey& k) const noexcept {
    return static_cast<std::size_t>((k.rank << 48) ^ k.id ^ (k.id >> 17) * 0x9e3779b97f4a7c15ull);
  }
};

// What a placeholder's name says: the unit, and which of its entries (a slot), or none (a
// marker whose unit's size belongs to the node holding it).
struct Placeholder {
  UnitKey key;
  std::optional<std::size_t> entry;
};

// The name bytes of a placeholder; and a placeholder read back from a node's name.
std::string placeholder_name(const Placeholder& placeholder);
std::optional<Placeholder> read_placeholder(std::string_view name);

// The units one build gave away, in the order they were given; every rank's result lists
// them, so that rank 0 knows what it still waits for.
class ExportLog {
 public:
  void add(UnitKey key) {
    const std::lock_guard lock(mutex_);
    keys_.push_back(key);
  }
  std::vector<UnitKey> take() {
    const std::lock_guard lock(mutex_);
    return std::move(keys_);
  }

 private:
  std::mutex mutex_;
  std::vector<UnitKey> keys_;
};

// The units below the depth limit given away while one subtree was measured; filled from
// many workers.
struct Pending {
  std::mutex mutex;
  std::vector<UnitKey> keys;
};

class Registry;

class Frontier {
 public:
  // Opens the n entries of `directory`, built with `depth` levels each (0: measured only),
  // to `registry` when it is not null and some entry is a subdirectory; what is given away is
  // logged in `log`.
  Frontier(Registry* registry, const fs_scan::Directory& directory, std::size_t n,
           std::uint64_t depth, std::optional<DeviceNumber> root_device, ExportLog& log);
  ~Frontier() { close(); }
  Frontier(const Frontier&) = delete;
  Frontier& operator=(const Frontier&) = delete;

  // Whether this rank builds entry k: false once it was given away.
  bool claim(std::size_t k) {
    if (!state_) return true;
    const auto before = state_[k].exchange(kHere, std::memory_order_relaxed);
    if (before == kFree && exportable(k)) free_.fetch_sub(1, std::memory_order_relaxed);
    return before != kAway;
  }

  // A child built here holds a part built elsewhere. Any thread.
  void mark_incomplete() { incomplete_.store(true, std::memory_order_relaxed); }
  // After collect: whether some child is a placeholder or holds one.
  bool incomplete() const { return !given_.empty() || incomplete_.load(std::memory_order_relaxed); }

  // After the loop over the entries: the slot of each entry given away gets its placeholder.
  template <class Children>
  void collect(Children& children) {
    using Tree = std::remove_cvref_t<decltype(children[0])>;
    close();
    for (const Given& g : given_) {
      for (std::size_t j = 0; j < g.indices.size(); ++j) {
        children[g.indices[j]] = Tree::file(
            NameCodec<typename Tree::NameType>::from_raw(placeholder_name({g.key, j})), {});
      }
    }
  }

  // The same below the depth limit: the units given away join `pending`.
  void collect(Pending& pending);

 private:
  friend class Registry;
  static constexpr std::uint8_t kFree = 0;
  static constexpr std::uint8_t kHere = 1;
  static constexpr std::uint8_t kAway = 2;

  struct Given {
    UnitKey key;
    std::vector<std::size_t> indices;
  };

  // A subdirectory whose status was read, or any entry of a deferred directory: those go as
  // names, their statuses read where they are built. Of the entries of a deferred directory
  // only the mark of the lister is looked at, which nobody writes after the listing.
  bool exportable(std::size_t k) const {
    const fs_scan::Entry& e = directory_.entry(k);
    // Marked left out (an export's listing): it stays here, a leaf.
    if (e.excluded) return false;
    if (directory_.deferred()) return true;
    return e.error == 0 && e.metadata.is_dir;
  }
  // Leaves the registry: nothing more is given away.
  void close();

  Registry* registry_ = nullptr;
  bool registered_ = false;
  const fs_scan::Directory& directory_;
  std::size_t n_;
  std::uint64_t depth_;
  std::optional<DeviceNumber> root_device_;
  ExportLog& log_;
  std::unique_ptr<std::atomic<std::uint8_t>[]> state_;
  std::atomic<std::size_t> free_{0};
  std::atomic<bool> incomplete_{false};
  // Appended by the giving side under the registry's lock while registered; read after.
  std::vector<Given> given_;
  std::size_t slot_ = 0;  // place in the registry's shard
  std::size_t shard_ = 0;
};

// The open frontiers of one rank, sharded by worker so that opening and closing one (once per
// directory) rarely waits; only the rank's communication thread looks at all of them.
class Registry {
 public:
  // Nothing registers unless `enabled` (a run of one rank gives nothing away).
  Registry(std::uint64_t rank, bool enabled);
  ~Registry();

  bool enabled() const { return enabled_; }

  // Claims about half of the unclaimed subdirectories of the shallowest open frontier as the
  // next unit, and returns the unit's bytes; nothing when no frontier has any.
  std::optional<std::string> give();

  // Unclaimed subdirectories in all open frontiers; an estimate while workers claim.
  std::size_t backlog() const;
  // Changes whenever a frontier opens, so that a waiting request knows to look again.
  std::uint64_t generation() const { return generation_.load(std::memory_order_relaxed); }

 private:
  friend class Frontier;
  struct Shard;
  void add(Frontier& frontier);
  void remove(Frontier& frontier);

  std::uint64_t rank_;
  bool enabled_;
  std::unique_ptr<Shard[]> shards_;
  std::atomic<std::uint64_t> generation_{0};
  std::uint64_t next_id_ = 0;  // the giving side's only
};

}  // namespace vorn::mpi
