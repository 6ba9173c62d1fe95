#pragma once
// Rank 0's count of units, which ends a spread scan. The units form one tree rooted in the
// path arguments: each is named once, by the build that gave it away (in that build's
// fragment, or when rank 0's own builds are done), and arrives once, as its fragment. The
// scan is over when rank 0's builds are done and every unit named has arrived and every unit
// arrived was named. Fragments come in any order, so the count is only asked between whole
// messages: while one message's keys are being noted it can pass through zero, as when a
// fragment names a unit that arrived before it while no one has named the fragment itself.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mpi/frontier.hpp"

namespace vorn::mpi {

class UnitLedger {
 public:
  // A fragment: the units its build gave away, then the fragment's own unit.
  void fragment(const UnitKey& key, const std::vector<UnitKey>& given) {
    for (const UnitKey& g : given) note(g, kNamed);
    note(key, kArrived);
  }
  // Rank 0's own builds are done; they gave these away.
  void builds_done(const std::vector<UnitKey>& given) {
    for (const UnitKey& g : given) note(g, kNamed);
    builds_done_ = true;
  }
  bool over() const { return builds_done_ && unmatched_ == 0; }

 private:
  static constexpr std::uint8_t kNamed = 1;
  static constexpr std::uint8_t kArrived = 2;

  void note(const UnitKey& key, std::uint8_t what) {
    std::uint8_t& state = seen_[key];
    const bool was_unmatched = state == kNamed || state == kArrived;
    state |= what;
    const bool is_unmatched = state == kNamed || state == kArrived;
    if (is_unmatched && !was_unmatched) ++unmatched_;
    if (!is_unmatched && was_unmatched) --unmatched_;
  }

  std::unordered_map<UnitKey, std::uint8_t, UnitKeyHash> seen_;
  std::size_t unmatched_ = 0;
  bool builds_done_ = false;
};

}  // namespace vorn::mpi
