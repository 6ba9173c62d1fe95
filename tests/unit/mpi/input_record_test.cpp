/*
 * Sends lists of input answers through encode_inputs and decode_inputs and expects equal lists
 * back, then damages a good encoding and expects no result.
 */
#include "mpi/input_record.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>

namespace vorn::mpi {
namespace {

TEST(InputRecord, EveryFieldTravels) {
  // The explicit length 4 keeps the zero byte inside the text; a plain literal would end at "a".
  // The numbers include both ends of the signed 64-bit range.
  const std::vector<InputAnswer> answers{
      {.kind = InputKind::File, .key = "-", .text = std::string("a\0b\n", 4)},
      {.kind = InputKind::File, .key = "missing", .error = ENOENT},
      {.kind = InputKind::ModificationTime,
       .key = "old",
       .number = std::numeric_limits<std::int64_t>::min(),
       .nanoseconds = 999'999'999},
      {.kind = InputKind::Now, .number = -1},
      {.kind = InputKind::Environment, .key = "HOME", .text = "/root"},
      {.kind = InputKind::UserId, .key = "big", .number = 4'294'967'295},
      {.kind = InputKind::GroupId,
       .key = "",
       .error = EIO,
       .number = std::numeric_limits<std::int64_t>::max()},
  };
  EXPECT_EQ(decode_inputs(encode_inputs(answers)), answers);
  // An empty list must decode to an empty vector, distinct from the empty result that means
  // refusal.
  EXPECT_EQ(decode_inputs(encode_inputs({})), std::vector<InputAnswer>{});
}

TEST(InputRecord, BytesThatAreNoRecordAreRefused) {
  const std::string good = encode_inputs({{.kind = InputKind::File, .key = "k", .text = "t"}});
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    EXPECT_FALSE(decode_inputs(good.substr(0, cut))) << cut;
  }
  // Decoding must use up the input exactly, so one trailing byte is refused.
  EXPECT_FALSE(decode_inputs(good + "x"));
  std::string bad_kind = good;
  // Byte 0 holds the count, here 1, so byte 1 is the first answer's kind.
  bad_kind[1] = 9;
  EXPECT_FALSE(decode_inputs(bad_kind));
  // A count far beyond the bytes allocates nothing.
  EXPECT_FALSE(decode_inputs(std::string("\xff\xff\xff\xff\x0f", 5)));
}

}  // namespace
}  // namespace vorn::mpi
