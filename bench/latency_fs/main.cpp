// latency_fs SOURCE MOUNTPOINT [--in-flight K] [--latency-us L] [--threads N] [--stats FILE]
//
// Serves SOURCE read-only at MOUNTPOINT as a network file system's metadata server looks
// from one client: each process gets at most K answers at a time, each L microseconds
// after it was taken up, and the kernel caches nothing. Runs in the foreground until
// unmounted (fusermount3 -u MOUNTPOINT) or sent SIGINT, SIGTERM or SIGHUP, then prints the
// counters; SIGUSR1 prints them and goes on.
//
// Exit status: 0 after a clean unmount, 1 for bad arguments, 2 when SOURCE cannot be
// served, 3 when the mount cannot be made (no /dev/fuse, no permission), 4 when the loop
// fails.
#include <fcntl.h>
#include <fmt/format.h>
#include <fuse_lowlevel.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "client_gate.hpp"
#include "operations.hpp"
#include "source_tree.hpp"

namespace {

using vorn::latency_fs::ClientGate;

struct Options {
  std::string source;
  std::string mountpoint;
  unsigned in_flight = 8;
  unsigned latency_us = 500;
  unsigned threads = 256;
  std::string stats;  // empty: standard error
};

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The counters replace the file's old content in one step (written beside it, then renamed),
// so that a reader never sees half a report.
void write_stats(const Options& options, const ClientGate& gate) {
  const std::string report = gate.report();
  if (options.stats.empty()) return write_all(STDERR_FILENO, report);
  const std::string part = options.stats + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    write_all(STDERR_FILENO, fmt::format("latency_fs: {}: {}\n", part, std::strerror(errno)));
    return write_all(STDERR_FILENO, report);
  }
  write_all(fd, report);
  ::close(fd);
  ::rename(part.c_str(), options.stats.c_str());
}

// Whether the existing `path` is `dir` or lies below it, symbolic links resolved.
bool inside(const std::filesystem::path& path, const std::filesystem::path& dir) {
  std::error_code path_error, dir_error;
  const auto p = std::filesystem::canonical(path, path_error);
  const auto d = std::filesystem::canonical(dir, dir_error);
  if (path_error || dir_error) return false;
  auto [end, _] = std::mismatch(d.begin(), d.end(), p.begin(), p.end());
  return end == d.end();
}

// Each worker holds a clone of /dev/fuse and each thread that asks a pidfd: more than the
// usual soft limit of 1024 descriptors when many processes scan at once.
void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

int serve(const Options& options) {
  if (inside(options.mountpoint, options.source)) {
    fmt::print(stderr,
               "latency_fs: the mount point is inside the source, whose lookups "
               "would come back to the mount\n");
    return 1;
  }
  const int root_fd = ::open(options.source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) {
    fmt::print(stderr, "latency_fs: {}: {}\n", options.source, std::strerror(errno));
    return 2;
  }
  raise_descriptor_limit();
  vorn::latency_fs::SourceTree tree(root_fd);
  ClientGate gate(
      {.slots = options.in_flight, .latency = std::chrono::microseconds(options.latency_us)});
  vorn::latency_fs::Served served{.tree = tree, .gate = gate};

  // SIGUSR1 is taken by one thread of its own; blocked before any other thread starts, so
  // that none of libfuse's workers receives it.
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
  std::atomic<bool> stopping{false};
  std::thread reporter([&] {
    int sig = 0;
    while (sigwait(&usr1, &sig) == 0 && !stopping.load()) write_stats(options, gate);
  });

  std::vector<std::string> words = {"latency_fs", "-o", "fsname=latency_fs,subtype=latency_fs"};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  fuse_args args{.argc = static_cast<int>(argv.size()), .argv = argv.data(), .allocated = 0};
  const fuse_lowlevel_ops ops = vorn::latency_fs::operations();
  int status = 0;
  fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, &served);
  if (session == nullptr) {
    status = 4;
  } else {
    if (fuse_set_signal_handlers(session) != 0) {
      status = 4;
    } else if (fuse_session_mount(session, options.mountpoint.c_str()) != 0) {
      status = 3;
    } else {
      // Every request that waits for its turn holds a worker, and idle workers are kept:
      // libfuse would otherwise end and start threads as the load comes and goes.
      fuse_loop_config* config = fuse_loop_cfg_create();
      fuse_loop_cfg_set_max_threads(config, options.threads);
      fuse_loop_cfg_set_idle_threads(config, options.threads);
      fuse_loop_cfg_set_clone_fd(config, 1);
      // The loop gives back the signal that ended it, or a negative errno.
      if (fuse_session_loop_mt(session, config) < 0) status = 4;
      fuse_loop_cfg_destroy(config);
      fuse_session_unmount(session);
    }
    fuse_remove_signal_handlers(session);
    fuse_session_destroy(session);
  }
  fuse_opt_free_args(&args);

  stopping.store(true);
  pthread_kill(reporter.native_handle(), SIGUSR1);
  reporter.join();
  if (status != 3) write_stats(options, gate);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{
      "Serves SOURCE read-only at MOUNTPOINT, each client process getting at most K "
      "answers at a time, each after L microseconds, with nothing cached.",
      "latency_fs"};
  app.add_option("SOURCE", options.source, "The directory to serve")
      ->required()
      ->check(CLI::ExistingDirectory);
  app.add_option("MOUNTPOINT", options.mountpoint, "Where to mount it")
      ->required()
      ->check(CLI::ExistingDirectory);
  app.add_option("--in-flight", options.in_flight, "Requests served at once per process (K)")
      ->capture_default_str()
      ->check(CLI::Range(1u, 1u << 20));
  app.add_option("--latency-us", options.latency_us, "Microseconds each request takes (L)")
      ->capture_default_str();
  app.add_option("--threads", options.threads,
                 "Worker threads at most; at least every request outstanding at once")
      ->capture_default_str()
      ->check(CLI::Range(1u, 100000u));
  app.add_option("--stats", options.stats,
                 "File the counters go to (replaced each time); standard error if not given");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 1;
  }
  return serve(options);
}
