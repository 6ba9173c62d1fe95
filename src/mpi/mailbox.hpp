#pragma once
// The engine's messages (mpi/engine.hpp): what any thread posts, what the communication
// thread sends and receives. Only the engine's own sources include this header, so mpi.h
// reaches no other file.
//
// Any thread may post; only the communication thread calls MPI. A message larger than one
// part travels as several, each but the last tagged as a part: messages between two ranks
// keep their order, so the receiver joins the parts it holds for that rank when the last
// one comes. A message must fit MPI's int count, and a scan's largest (a subtree with
// every node kept) can be gigabytes.
#include <mpi.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorn::mpi {

enum Tag : int {
  kPart = 1,   // a piece of a longer message
  kAsk,        // a request for work
  kWork,       // a unit
  kNoWork,     // the answer when there is none
  kFragment,   // a unit's result, to rank 0
  kReport,     // counters and the part of the total met, to rank 0
  kGlobal,     // the total met by all, from rank 0
  kErrorLine,  // an error line, to rank 0
  kStop,       // from rank 0: the scan is over
  kBye,        // to rank 0: nothing more will come from this rank
};

struct Message {
  int peer = 0;  // destination when sent, source when received
  int tag = 0;
  std::string bytes;
};

class Mailbox {
 public:
  explicit Mailbox(MPI_Comm comm) : comm_(comm) {}
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;

  // Queues a message for the communication thread. Any thread.
  void post(Message message);
  // Waits for a post, at most `timeout`. Communication thread.
  void wait_for_post(std::chrono::microseconds timeout);

  // Starts the sends of queued messages and retires completed ones; whether anything
  // happened. Communication thread, as are the rest.
  bool flush();
  // Whether any message is queued or still being sent.
  bool sending() const;
  // One whole message that has arrived, if any.
  std::optional<Message> receive();

  std::uint64_t messages_sent() const { return messages_sent_; }
  std::uint64_t bytes_sent() const { return bytes_sent_; }

 private:
  struct InFlight {
    MPI_Request request;
    std::string bytes;
  };
  void send_now(Message message);

  MPI_Comm comm_;
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Message> queue_;
  std::deque<InFlight> in_flight_;                  // deque: requests keep their addresses
  std::vector<std::pair<int, std::string>> parts_;  // per source, the parts so far
  std::uint64_t messages_sent_ = 0;
  std::uint64_t bytes_sent_ = 0;
};

}  // namespace vorn::mpi
