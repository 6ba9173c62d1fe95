/*
 * Lets a rank give away subdirectories it has not started on. A Frontier with exportable entries
 * puts itself in one of 64 locked shards; give() picks a shallow one, moves some of its entries
 * from free to away and encodes them as one unit under a new key. That key goes into the build's
 * log and into the frontier, whose collect() closes it and then turns the record into placeholders
 * or pending keys. Closing takes the shard lock that give() holds while it exports, so a frontier
 * cannot go away in the middle of an export.
 */
#include "mpi/frontier.hpp"

#include <tbb/task_arena.h>

#include <algorithm>
#include <limits>

#include "mpi/unit.hpp"
#include "mpi/wire.hpp"

namespace vorn::mpi {
namespace {

constexpr std::size_t kShards = 64;
constexpr char kSlot = 'S';
constexpr char kMarker = 'M';

}  // namespace

std::string placeholder_name(const Placeholder& placeholder) {
  WireWriter out;
  out.u64(placeholder.key.rank);
  out.u64(placeholder.key.id);
  // The entry number is present only in a slot's name, and the kind byte tells the reader whether
  // to expect it: entry 3 of a unit becomes NUL, 'S', rank, id, 3.
  if (placeholder.entry) out.u64(*placeholder.entry);
  std::string name(1, '\0');
  name += placeholder.entry ? kSlot : kMarker;
  name += std::move(out).take();
  return name;
}

std::optional<Placeholder> read_placeholder(std::string_view name) {
  if (name.size() < 2 || name[0] != '\0') return std::nullopt;
  WireReader in(name.substr(2));
  Placeholder p;
  p.key.rank = in.u64();
  p.key.id = in.u64();
  if (name[1] == kSlot) p.entry = in.u64();
  if (!in.ok() || !in.at_end() || (name[1] != kSlot && name[1] != kMarker)) return std::nullopt;
  return p;
}

struct alignas(64) Registry::Shard {
  std::mutex mutex;
  std::vector<Frontier*> open;
};

Frontier::Frontier(Registry* registry, const fs_scan::Directory& directory, std::size_t n,
                   std::uint64_t depth, std::optional<DeviceNumber> root_device, ExportLog& log)
    : directory_(directory), n_(n), depth_(depth), root_device_(root_device), log_(log) {
  if (registry == nullptr || !registry->enabled()) return;
  std::size_t subdirectories = 0;
  for (std::size_t k = 0; k < n; ++k) subdirectories += exportable(k) ? 1 : 0;
  // With nothing to give, state_ stays null and claim() answers true at once, with no atomic step.
  if (subdirectories == 0) return;
  state_ = std::make_unique<std::atomic<std::uint8_t>[]>(n);
  // The states and the free count must be set before add(): give() may take entries as soon as the
  // frontier is in a shard.
  free_.store(subdirectories, std::memory_order_relaxed);
  registry_ = registry;
  registry_->add(*this);
  registered_ = true;
}

void Frontier::close() {
  if (!registered_) return;
  registry_->remove(*this);
  registered_ = false;
}

void Frontier::collect(Pending& pending) {
  close();
  if (given_.empty()) return;
  const std::lock_guard lock(pending.mutex);
  for (const Given& g : given_) pending.keys.push_back(g.key);
}

Registry::Registry(std::uint64_t rank, bool enabled)
    : rank_(rank), enabled_(enabled), shards_(new Shard[kShards]) {}

Registry::~Registry() = default;

void Registry::add(Frontier& frontier) {
  const int index = tbb::this_task_arena::current_thread_index();
  // The index is negative for a thread outside any arena; such threads share shard 0. Larger
  // indices wrap, so 70 lands in shard 6.
  frontier.shard_ = static_cast<std::size_t>(index < 0 ? 0 : index) % kShards;
  Shard& shard = shards_[frontier.shard_];
  const std::lock_guard lock(shard.mutex);
  frontier.slot_ = shard.open.size();
  shard.open.push_back(&frontier);
  generation_.fetch_add(1, std::memory_order_relaxed);
}

void Registry::remove(Frontier& frontier) {
  Shard& shard = shards_[frontier.shard_];
  const std::lock_guard lock(shard.mutex);
  // Removal in constant time: the last frontier moves into the freed place and learns its new
  // slot. Removing A from A, B, C leaves C, B with C's slot_ at 0. If the frontier is itself the
  // last, it overwrites itself and is popped.
  Frontier* last = shard.open.back();
  shard.open[frontier.slot_] = last;
  last->slot_ = frontier.slot_;
  shard.open.pop_back();
}

std::size_t Registry::backlog() const {
  std::size_t total = 0;
  for (std::size_t s = 0; s < kShards; ++s) {
    const std::lock_guard lock(shards_[s].mutex);
    for (const Frontier* f : shards_[s].open) total += f->free_.load(std::memory_order_relaxed);
  }
  return total;
}

std::optional<std::string> Registry::give() {
  auto best_in = [](const Shard& shard) -> Frontier* {
    Frontier* best = nullptr;
    for (Frontier* f : shard.open) {
      if (f->free_.load(std::memory_order_relaxed) == 0) continue;
      if (best == nullptr || f->directory_.depth() < best->directory_.depth()) best = f;
    }
    return best;
  };
  // The shallowest frontier of each shard is looked up under that shard's lock; the chosen
  // shard is locked again to claim, since its frontiers may have closed in between.
  std::size_t best_shard = kShards;
  std::size_t best_depth = std::numeric_limits<std::size_t>::max();
  for (std::size_t s = 0; s < kShards; ++s) {
    const std::lock_guard lock(shards_[s].mutex);
    if (const Frontier* f = best_in(shards_[s]); f && f->directory_.depth() < best_depth) {
      best_depth = f->directory_.depth();
      best_shard = s;
    }
  }
  if (best_shard == kShards) return std::nullopt;
  Shard& shard = shards_[best_shard];
  const std::lock_guard lock(shard.mutex);
  Frontier* f = best_in(shard);
  if (f == nullptr) return std::nullopt;
  // Half rounded down, but at least one: 7 free entries give 3, a single one gives 1. Workers keep
  // claiming meanwhile, so fewer may be taken.
  const std::size_t wanted = std::max<std::size_t>(1, f->free_.load(std::memory_order_relaxed) / 2);
  std::vector<std::size_t> taken;
  // From the end of the listing: local workers start from the front of their ranges.
  for (std::size_t k = f->n_; k-- > 0 && taken.size() < wanted;) {
    if (!f->exportable(k)) continue;
    auto expected = Frontier::kFree;
    // Only a free entry turns to away; one a worker has claimed keeps its mark and is skipped.
    if (f->state_[k].compare_exchange_strong(expected, Frontier::kAway,
                                             std::memory_order_relaxed)) {
      taken.push_back(k);
    }
  }
  if (taken.empty()) return std::nullopt;
  f->free_.fetch_sub(taken.size(), std::memory_order_relaxed);
  // Back to listing order. The position in this list is the entry number within the unit, which
  // collect() writes into the placeholder for the matching index.
  std::reverse(taken.begin(), taken.end());
  const UnitKey key{.rank = rank_, .id = next_id_++};
  std::string bytes =
      encode_unit(UnitHeader{.key = key, .depth = f->depth_, .root_device = f->root_device_},
                  f->directory_, taken, !f->directory_.deferred());
  // The entries given will never be built here: the directory need not keep its descriptor
  // for them.
  for (std::size_t i = 0; i < taken.size(); ++i) f->directory_.release_opening();
  f->log_.add(key);
  f->given_.push_back(Frontier::Given{.key = key, .indices = std::move(taken)});
  return bytes;
}

}  // namespace vorn::mpi
