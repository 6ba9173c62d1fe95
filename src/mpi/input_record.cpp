/*
 * Carries rank 0's list of input answers to the other ranks as bytes. The encoder and the decoder
 * must handle the same fields in the same order; share_inputs broadcasts the encoded form, and
 * rank 0 returns its own list without decoding it.
 */
#include "mpi/input_record.hpp"

#include <cstdint>

#include "mpi/collective.hpp"
#include "mpi/wire.hpp"

namespace vorn::mpi {

std::string encode_inputs(const std::vector<InputAnswer>& answers) {
  WireWriter out;
  out.u64(answers.size());
  for (const InputAnswer& a : answers) {
    out.u64(static_cast<std::uint64_t>(a.kind));
    out.bytes(a.key);
    out.u64(static_cast<std::uint64_t>(a.error));
    out.bytes(a.text);
    // Zigzag: times before 1970 are negative.
    out.u64((static_cast<std::uint64_t>(a.number) << 1) ^
            static_cast<std::uint64_t>(a.number >> 63));
    out.u64(a.nanoseconds);
  }
  return std::move(out).take();
}

std::optional<std::vector<InputAnswer>> decode_inputs(std::string_view bytes) {
  WireReader in(bytes);
  const std::uint64_t count = in.u64();
  // Each answer takes at least six bytes.
  if (!in.can_hold(count, 6)) return std::nullopt;
  std::vector<InputAnswer> answers;
  answers.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    InputAnswer a;
    const std::uint64_t kind = in.u64();
    // Tested before the cast. A kind added after GroupId would be refused here until this bound
    // moves.
    if (kind > static_cast<std::uint64_t>(InputKind::GroupId)) return std::nullopt;
    a.kind = static_cast<InputKind>(kind);
    a.key = in.bytes();
    const std::uint64_t error = in.u64();
    // Keeps the value within a 32-bit int. A negative error, which the encoder turns into a huge
    // unsigned number, is refused too.
    if (error > 0x7fffffff) return std::nullopt;
    a.error = static_cast<int>(error);
    a.text = in.bytes();
    const std::uint64_t zigzag = in.u64();
    // Undoes the zigzag: 3 halves to 1 and its low bit makes the mask all ones, giving -2; 4 has a
    // zero mask and gives 2.
    a.number = static_cast<std::int64_t>((zigzag >> 1) ^ (~(zigzag & 1) + 1));
    const std::uint64_t nanoseconds = in.u64();
    if (nanoseconds >= 1'000'000'000) return std::nullopt;
    a.nanoseconds = static_cast<std::uint32_t>(nanoseconds);
    answers.push_back(std::move(a));
  }
  if (!in.ok() || !in.at_end()) return std::nullopt;
  return answers;
}

std::vector<InputAnswer> share_inputs(const std::vector<InputAnswer>& answers) {
  const bool first = world_rank() == 0;
  const std::string bytes = broadcast_bytes(first ? encode_inputs(answers) : std::string());
  if (first) return answers;
  auto decoded = decode_inputs(bytes);
  if (!decoded) malformed_message();
  return std::move(*decoded);
}

}  // namespace vorn::mpi
