#pragma once
// The limit one client of a network file system meets at its metadata server.
//
// A cluster client node keeps a fixed number of requests outstanding to the server (its RPC
// slots) and each one costs a round trip. However many threads a process runs, it cannot
// get more than slots / round trip answers per second; two processes on two nodes get twice
// that. The gate models exactly this: every process that asks (a client) has `slots`
// slots, a request is booked on the one that comes free first, occupies it for `latency`
// from then on, and is answered when that time is over. Other processes' slots are never
// borrowed.
//
// The bookings are a schedule, not a count of sleeping threads: a slot is free again at the
// end of its booking whether or not the thread that sleeps out the request has woken yet.
// On a loaded or virtual machine a thread wakes from a 500 us sleep a few hundred
// microseconds late; counted from the wake-up, each request would hold its slot that much
// longer and a client would get well under slots / latency. Booked, a client's n requests
// still cannot be answered in less than n * latency / slots (at most `slots` bookings
// overlap, each `latency` long), so that bound holds exactly, while the lateness only
// delays the answers, as a slow network would; the report shows it.
//
// The kernel names the asking thread, not its process, so a thread id is mapped to its
// thread group through /proc/TID/status, and the answer is cached with a pidfd of the thread.
// Ids come round again (pid_max is 32768 on many machines, a few minutes of builds beside a
// benchmark), but an asking thread is alive, so a cached id whose thread has ended belongs
// to a new thread: it is looked up again. A process that has ended likewise leaves its
// record to the report, and a new one with its pid is a new client. Before Linux 6.9 there
// are no pidfds of threads, and every request looks its thread up.
//
// A request sleeps until its booking ends (clock_nanosleep to an absolute deadline, with the
// thread's timer slack at 1 ns); nothing spins. Each outstanding request holds a worker
// thread of the daemon while it sleeps, so the daemon needs one thread for every request
// that can be outstanding at once, of all clients together.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorn::latency_fs {

using Clock = std::chrono::steady_clock;

// One asking process, its slots and what it has been given.
struct Client {
  pid_t pid = 0;
  std::size_t id = 0;                      // its place in the order of first requests
  int pidfd = -1;                          // tells when the process ends; -1 where it cannot
  std::string name;                        // the process's comm, for the report
  std::mutex mutex;                        // guards everything below
  std::vector<Clock::time_point> free_at;  // when each slot's last booking ends
  unsigned outstanding = 0;                // requests received and not yet answered
  // What the report shows.
  std::uint64_t served = 0;
  unsigned peak_in_flight = 0;  // bookings overlapping at their most
  // Outstanding at its highest. An answered request counts until its worker is done, so
  // the next one from the same thread may already be counted: one more than asked, at most.
  unsigned peak_asked = 0;
  Clock::duration waited{};  // booked start minus arrival, summed
  Clock::duration late{};    // answer sent minus booking end, summed
  Clock::time_point first, last_end;
};

class ClientGate {
 public:
  struct Limits {
    unsigned slots = 8;
    std::chrono::microseconds latency{500};
  };

  // A request's booking: made and slept out by the constructor, so that whatever the
  // handler does after it (the source's system call, the answer) happens once the
  // booked time is over; the destructor records how late the answer went.
  class Turn {
   public:
    Turn(ClientGate& gate, pid_t tid);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    ClientGate& gate_;
    Client& client_;
    Clock::time_point end_;
  };

  explicit ClientGate(Limits limits);
  ~ClientGate();
  ClientGate(const ClientGate&) = delete;
  ClientGate& operator=(const ClientGate&) = delete;

  const Limits& limits() const { return limits_; }

  // The counters so far, one line for the gate and one per client in order of first
  // request, as `key=value` words (the client's name last, since it may hold spaces).
  std::string report() const;

 private:
  // A thread seen before and the pidfd that tells when it ends.
  struct Thread {
    Client* client = nullptr;
    int pidfd = -1;
  };

  Client& client_of(pid_t tid);
  Client& look_up(pid_t tid);
  // Drops the threads and processes that have ended, closing their pidfds.
  void sweep();

  Limits limits_;
  Clock::time_point start_;
  mutable std::mutex mutex_;  // guards the maps and the clients' list
  std::unordered_map<pid_t, Thread> by_thread_;
  std::unordered_map<pid_t, Client*> by_process_;  // the live client of each pid
  std::vector<std::unique_ptr<Client>> clients_;   // every client, in order of first request
  std::size_t sweep_at_ = 1024;                    // the size of by_thread_ that starts a sweep
  std::atomic<unsigned> outstanding_{0};           // all clients together: workers asleep in a turn
  std::atomic<unsigned> peak_outstanding_{0};
};

// The thread group of thread `tid` as /proc tells it, or `tid` itself when it cannot be read
// (the thread is gone, or the kernel sent no pid).
pid_t thread_group_of(pid_t tid);

}  // namespace vorn::latency_fs
