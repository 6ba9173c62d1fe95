// Rank 0's count of units: the scan is over only once rank 0's builds are done and every unit
// named has arrived, whatever order the fragments come in.
#include "mpi/unit_ledger.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vorn::mpi {
namespace {

constexpr UnitKey k(std::uint64_t rank, std::uint64_t id) {
  return {.rank = rank, .id = id};
}

TEST(UnitLedger, OverOnlyWhenEveryUnitNamedHasArrived) {
  UnitLedger ledger;
  ledger.fragment(k(1, 0), {});
  EXPECT_FALSE(ledger.over());  // arrived, named by nobody yet, and rank 0 not done
  ledger.fragment(k(0, 0), {k(1, 0)});
  EXPECT_FALSE(ledger.over());
  // Rank 0's builds gave 0.0 and 0.1: after 0.0 everything seen so far matches, but 0.1 and
  // what it gave are still out (the engine once asked the count between the two keys, and a
  // scan ended here without 1.1).
  ledger.builds_done({k(0, 0), k(0, 1)});
  EXPECT_FALSE(ledger.over());
  ledger.fragment(k(0, 1), {k(1, 1)});
  EXPECT_FALSE(ledger.over());
  ledger.fragment(k(1, 1), {});
  EXPECT_TRUE(ledger.over());
}

TEST(UnitLedger, AFragmentNamingOneThatCameFirstIsNotTheEnd) {
  UnitLedger ledger;
  ledger.builds_done({k(0, 0)});
  ledger.fragment(k(1, 5), {});  // given by 0.0's build, arrived before 0.0
  EXPECT_FALSE(ledger.over());
  // 1.4 names 1.5 before 0.0, which names 1.4, has arrived.
  ledger.fragment(k(1, 4), {k(1, 5)});
  EXPECT_FALSE(ledger.over());
  ledger.fragment(k(0, 0), {k(1, 4)});
  EXPECT_TRUE(ledger.over());
}

TEST(UnitLedger, NothingGivenAwayIsOverAtOnce) {
  UnitLedger ledger;
  EXPECT_FALSE(ledger.over());
  ledger.builds_done({});
  EXPECT_TRUE(ledger.over());
}

}  // namespace
}  // namespace vorn::mpi
