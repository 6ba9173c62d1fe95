#include "client_gate.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <utility>

namespace vorn::latency_fs {
namespace {

// The default slack of 50 us would stretch every 500 us turn by a tenth.
void use_fine_timer_slack() {
  thread_local bool done = false;
  if (!done) {
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    done = true;
  }
}

void sleep_until(std::chrono::steady_clock::time_point deadline) {
  // steady_clock is CLOCK_MONOTONIC in libstdc++.
  const auto since_epoch = deadline.time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  const timespec ts{.tv_sec = static_cast<time_t>(secs.count()),
                    .tv_nsec = static_cast<long>((since_epoch - secs).count())};
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void raise_to(std::atomic<unsigned>& peak, unsigned value) {
  unsigned seen = peak.load(std::memory_order_relaxed);
  while (seen < value && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

std::string comm_of(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/comm", pid));
  std::string name;
  if (!std::getline(in, name) || name.empty()) return "?";
  return name;
}

// Linux's PIDFD_THREAD (6.9 on, not yet in these headers): a pidfd of the one thread.
constexpr unsigned kPidfdThread = O_EXCL;

int open_pidfd(pid_t pid, unsigned flags) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, flags));
}

void close_pidfd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Whether the thread or process of `pidfd` has ended: its pidfd turns readable then. A thread
// without a pidfd is never cached, and a process without one (before Linux 5.3) is taken to
// live as long as the mount.
bool has_ended(int pidfd) {
  if (pidfd < 0) return false;
  pollfd p{.fd = pidfd, .events = POLLIN, .revents = 0};
  return ::poll(&p, 1, 0) != 0;
}

}  // namespace

pid_t thread_group_of(pid_t tid) {
  if (tid <= 0) return tid;
  std::ifstream in(fmt::format("/proc/{}/status", tid));
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("Tgid:")) continue;
    const auto start = line.find_first_not_of(" \t", 5);
    pid_t value = 0;
    if (start == std::string::npos) return tid;
    std::from_chars(line.data() + start, line.data() + line.size(), value);
    return value > 0 ? value : tid;
  }
  return tid;
}

ClientGate::ClientGate(Limits limits) : limits_(limits), start_(std::chrono::steady_clock::now()) {}

ClientGate::~ClientGate() {
  for (auto& [tid, thread] : by_thread_) close_pidfd(thread.pidfd);
  for (auto& client : clients_) close_pidfd(client->pidfd);
}

Client& ClientGate::client_of(pid_t tid) {
  {
    std::lock_guard lock(mutex_);
    // The asking thread lives: a cached id whose thread has ended is a new thread's.
    if (auto it = by_thread_.find(tid); it != by_thread_.end() && !has_ended(it->second.pidfd)) {
      return *it->second.client;
    }
  }
  return look_up(tid);
}

// /proc is read outside the lock, since every request passes through it.
Client& ClientGate::look_up(pid_t tid) {
  const pid_t pid = thread_group_of(tid);
  std::string name = pid > 0 ? comm_of(pid) : "(no pid)";
  int thread_fd = pid > 0 ? open_pidfd(tid, kPidfdThread) : -1;
  int process_fd = pid > 0 ? open_pidfd(pid, 0) : -1;
  std::lock_guard lock(mutex_);
  Client*& client = by_process_[pid];
  // A process that has ended keeps its record for the report; its pid is a new client now.
  if (client == nullptr || has_ended(client->pidfd)) {
    if (client != nullptr) close_pidfd(client->pidfd);
    clients_.push_back(std::make_unique<Client>());
    client = clients_.back().get();
    client->pid = pid;
    client->id = clients_.size() - 1;
    client->name = std::move(name);
    client->pidfd = std::exchange(process_fd, -1);
  }
  close_pidfd(process_fd);
  Client& found = *client;
  if (thread_fd >= 0) {
    auto& thread = by_thread_[tid];
    close_pidfd(thread.pidfd);
    thread = {.client = &found, .pidfd = thread_fd};
    if (by_thread_.size() >= sweep_at_) sweep();
  }
  return found;
}

void ClientGate::sweep() {
  std::erase_if(by_thread_, [](const auto& entry) {
    if (!has_ended(entry.second.pidfd)) return false;
    ::close(entry.second.pidfd);
    return true;
  });
  std::erase_if(by_process_, [](const auto& entry) {
    if (!has_ended(entry.second->pidfd)) return false;
    close_pidfd(entry.second->pidfd);  // the record stays, for the report
    return true;
  });
  sweep_at_ = std::max<std::size_t>(1024, 2 * by_thread_.size());
}

ClientGate::Turn::Turn(ClientGate& gate, pid_t tid) : gate_(gate), client_(gate.client_of(tid)) {
  use_fine_timer_slack();
  const auto arrival = Clock::now();
  {
    std::lock_guard lock(client_.mutex);
    auto& free_at = client_.free_at;
    if (free_at.empty()) free_at.assign(gate_.limits_.slots, arrival);
    const auto slot = std::min_element(free_at.begin(), free_at.end());
    const auto start = std::max(arrival, *slot);
    // This booking and the others that overlap its start.
    const auto in_flight =
        1 + static_cast<unsigned>(
                std::count_if(free_at.begin(), free_at.end(), [&](auto t) { return t > start; }));
    end_ = start + gate_.limits_.latency;
    *slot = end_;
    client_.peak_in_flight = std::max(client_.peak_in_flight, in_flight);
    client_.peak_asked = std::max(client_.peak_asked, ++client_.outstanding);
    if (client_.served++ == 0) client_.first = start;
    client_.last_end = std::max(client_.last_end, end_);
    client_.waited += start - arrival;
  }
  raise_to(gate_.peak_outstanding_, gate_.outstanding_.fetch_add(1, std::memory_order_relaxed) + 1);
  if (gate_.limits_.latency.count() > 0) sleep_until(end_);
}

ClientGate::Turn::~Turn() {
  const auto answered = Clock::now();
  gate_.outstanding_.fetch_sub(1, std::memory_order_relaxed);
  std::lock_guard lock(client_.mutex);
  --client_.outstanding;
  client_.late += answered - end_;
}

std::string ClientGate::report() const {
  std::lock_guard lock(mutex_);
  std::string lines;
  std::uint64_t total = 0;
  for (const auto& c : clients_) {
    std::lock_guard client_lock(c->mutex);
    total += c->served;
    const std::chrono::duration<double> span = c->last_end - c->first;
    const auto mean_us = [&](Clock::duration sum) {
      const std::chrono::duration<double, std::micro> us = sum;
      return c->served > 0 ? us.count() / static_cast<double>(c->served) : 0.0;
    };
    lines += fmt::format(
        "client id={} pid={} requests={} peak_in_flight={} peak_asked={} seconds={:.3f} "
        "mean_wait_us={:.1f} mean_late_us={:.1f} name={}\n",
        c->id, c->pid, c->served, c->peak_in_flight, c->peak_asked, span.count(),
        mean_us(c->waited), mean_us(c->late), c->name);
  }
  const std::chrono::duration<double> up = Clock::now() - start_;
  return fmt::format(
             "latency_fs slots={} latency_us={} requests={} clients={} peak_outstanding={} "
             "seconds={:.3f}\n",
             limits_.slots, limits_.latency.count(), total, clients_.size(),
             peak_outstanding_.load(std::memory_order_relaxed), up.count()) +
         lines;
}

}  // namespace vorn::latency_fs
