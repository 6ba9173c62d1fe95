/*
 * Moves messages between posting threads and MPI. post() only queues under the mutex; on the
 * communication thread flush() takes the whole queue in one swap, starts non-blocking sends and
 * retires finished ones, while receive() polls for arrivals and joins parts. The queue is the
 * state shared between threads; the sends in flight and the held parts belong to the communication
 * thread.
 */
#include "mpi/mailbox.hpp"

#include <algorithm>
#include <climits>

namespace vorn::mpi {
namespace {

// Parts of 64 MiB: far below INT_MAX, and large enough that a big subtree takes few.
constexpr std::size_t kPartBytes = std::size_t{64} << 20;

}  // namespace

void Mailbox::post(Message message) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(message));
  }
  posted_.notify_one();
}

void Mailbox::wait_for_post(std::chrono::microseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!queue_.empty()) return;
  posted_.wait_for(lock, timeout, [&] { return !queue_.empty(); });
}

void Mailbox::send_now(Message message) {
  ++messages_sent_;
  bytes_sent_ += message.bytes.size();
  auto start = [&](int tag, std::string bytes) {
    // The bytes move into the deque before the send starts: MPI uses the buffer and the request
    // until the send completes, so neither may move.
    in_flight_.push_back(InFlight{MPI_REQUEST_NULL, std::move(bytes)});
    InFlight& f = in_flight_.back();
    MPI_Isend(f.bytes.data(), static_cast<int>(f.bytes.size()), MPI_BYTE, message.peer, tag, comm_,
              &f.request);
  };
  std::string& bytes = message.bytes;
  std::size_t at = 0;
  // Strictly greater, so a message of exactly one part goes whole. One of 150 MiB travels as 64,
  // 64 and 22 MiB, the last under the real tag.
  while (bytes.size() - at > kPartBytes) {
    start(kPart, bytes.substr(at, kPartBytes));
    at += kPartBytes;
  }
  if (at == 0) {
    start(message.tag, std::move(bytes));
  } else {
    start(message.tag, bytes.substr(at));
  }
}

bool Mailbox::flush() {
  std::deque<Message> ready;
  {
    const std::lock_guard lock(mutex_);
    ready.swap(queue_);
  }
  bool moved = !ready.empty();
  for (auto& m : ready) send_now(std::move(m));
  // Completed sends are retired from the front; the others are tested again next time.
  while (!in_flight_.empty()) {
    int done = 0;
    MPI_Test(&in_flight_.front().request, &done, MPI_STATUS_IGNORE);
    if (!done) break;
    in_flight_.pop_front();
    moved = true;
  }
  // Sends further back may complete first; testing them keeps MPI's progress going.
  for (auto& f : in_flight_) {
    // A send that completes in this loop has its request set to null but keeps its place; once at
    // the front, testing the null request reports it done and it is retired.
    if (f.request == MPI_REQUEST_NULL) continue;
    int done = 0;
    MPI_Test(&f.request, &done, MPI_STATUS_IGNORE);
  }
  return moved;
}

bool Mailbox::sending() const {
  const std::lock_guard lock(mutex_);
  return !queue_.empty() || !in_flight_.empty();
}

std::optional<Message> Mailbox::receive() {
  for (;;) {
    int arrived = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, comm_, &arrived, &status);
    if (!arrived) return std::nullopt;
    int count = 0;
    MPI_Get_count(&status, MPI_BYTE, &count);
    std::string bytes(static_cast<std::size_t>(count), '\0');
    MPI_Recv(bytes.data(), count, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, comm_,
             MPI_STATUS_IGNORE);
    const int source = status.MPI_SOURCE;
    // Parts are held per source, since messages from different ranks can arrive interleaved.
    auto held = std::find_if(parts_.begin(), parts_.end(),
                             [&](const auto& p) { return p.first == source; });
    if (status.MPI_TAG == kPart) {
      if (held == parts_.end()) {
        parts_.emplace_back(source, std::move(bytes));
      } else {
        held->second += bytes;
      }
      // A part alone is not a message, so probing goes on; the call can return nothing while a
      // long message is half received.
      continue;
    }
    if (held != parts_.end()) {
      bytes = std::move(held->second) + bytes;
      parts_.erase(held);
    }
    return Message{.peer = source, .tag = status.MPI_TAG, .bytes = std::move(bytes)};
  }
}

}  // namespace vorn::mpi
