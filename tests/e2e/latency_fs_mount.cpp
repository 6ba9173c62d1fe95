/*
 * Runs the file system daemon as a child process, polls until its mount shows up, and turns the
 * text it leaves in a report file into an FsReport. The shared state is pid_: it is positive from
 * a successful spawn until the child is reaped, then -1, and signals and waits are guarded by it.
 * Both unmount and stop finish in wait_for_end, which reaps the child before reading its files,
 * while snapshot reads a report from a daemon that keeps running.
 */
#include "e2e/latency_fs_mount.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/run_vorn.hpp"

extern char** environ;

namespace vorn::test {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The root of a mounted file system has another device number than the directory above it. A
// failed stat also gives false, so a mount whose daemon has died is not recognised here and the
// destructor tests for that separately.
bool is_mount_point(const std::string& path) {
  struct stat here {
  }, parent{};
  return ::stat(path.c_str(), &here) == 0 && ::stat((path + "/..").c_str(), &parent) == 0 &&
         here.st_dev != parent.st_dev;
}

// A death by signal is kept apart from ordinary exits as a shell does it: SIGTERM, 15, gives 143.
int status_of(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

}  // namespace

// Takes lines such as "client id=1 pid=42 requests=7 name=my tool". Unknown keys are skipped, and
// a missing or unreadable number leaves its field at 0.
std::vector<FsClient> parse_fs_clients(const std::string& report) {
  std::vector<FsClient> clients;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("client ")) continue;
    FsClient c;
    // The name is last and may hold spaces: everything after "name=".
    const auto name_at = line.find(" name=");
    if (name_at != std::string::npos) c.name = line.substr(name_at + 6);
    // Cutting the name off first keeps a word in it like "pid=9" from being read as a field.
    // Without a name, name_at is npos and the whole line is taken.
    std::istringstream words(line.substr(0, name_at));
    for (std::string word; words >> word;) {
      const auto eq = word.find('=');
      if (eq == std::string::npos) continue;
      const auto key = word.substr(0, eq);
      const char* begin = word.data() + eq + 1;
      const char* end = word.data() + word.size();
      if (key == "id") std::from_chars(begin, end, c.id);
      if (key == "pid") std::from_chars(begin, end, c.pid);
      if (key == "requests") std::from_chars(begin, end, c.requests);
      if (key == "peak_in_flight") std::from_chars(begin, end, c.peak_in_flight);
      if (key == "peak_asked") std::from_chars(begin, end, c.peak_asked);
    }
    clients.push_back(std::move(c));
  }
  return clients;
}

LatencyFsMount::LatencyFsMount(const std::string& source, const std::string& mountpoint,
                               const std::vector<std::string>& options, const std::string& work_dir)
    : mountpoint_(mountpoint),
      report_path_(work_dir + "/latency_fs.report"),
      log_path_(work_dir + "/latency_fs.log") {
  std::vector<std::string> args = {LATENCY_FS_BINARY, source, mountpoint, "--stats", report_path_};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  // These pointers reach into the strings of args, which must not change or grow until the spawn
  // is done.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the opening of standard output: both streams then share one file offset and do not
  // overwrite each other in the log.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // A failed spawn leaves the pid unspecified, and the other methods rely on -1 meaning no
    // child.
    pid_ = -1;
    failure_ = std::string("cannot start ") + LATENCY_FS_BINARY;
    return;
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    int wstatus = 0;
    // WNOHANG returns 0 while the daemon runs, so an early exit is noticed at once instead of
    // after the full ten seconds.
    if (::waitpid(pid_, &wstatus, WNOHANG) == pid_) {
      pid_ = -1;
      const std::string log = read_file(log_path_);
      if (status_of(wstatus) == 3) {
        unavailable_ = log.substr(0, log.find('\n'));
      } else {
        failure_ = "latency_fs ended with status " + std::to_string(status_of(wstatus)) +
                   " before mounting: " + log;
      }
      return;
    }
    if (is_mount_point(mountpoint_)) {
      mounted_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // pid_ stays set here, so the destructor still stops the daemon that was too slow.
  failure_ = "no mount after ten seconds";
}

LatencyFsMount::~LatencyFsMount() {
  // A daemon that ended by itself while the test ran (a crash, a sanitizer's report) says
  // why in its log, which goes with the temporary tree.
  int wstatus = 0;
  if (pid_ > 0 && ::waitpid(pid_, &wstatus, WNOHANG) == pid_) {
    pid_ = -1;
    ADD_FAILURE() << "latency_fs ended during the test with status " << status_of(wstatus) << ": "
                  << read_file(log_path_);
  }
  if (pid_ > 0) stop(SIGTERM);
  // A daemon that died without unmounting leaves a mount that answers ENOTCONN.
  struct stat st {};
  const bool dead = ::stat(mountpoint_.c_str(), &st) != 0 && errno == ENOTCONN;
  // MNT_DETACH takes the mount out of the tree even while something still has files open on it.
  if (dead || is_mount_point(mountpoint_)) ::umount2(mountpoint_.c_str(), MNT_DETACH);
}

// The old report is removed first, so that a file at that path can only be a new one. If none
// comes in time, the text and the clients are empty; status stays -1 in either case.
FsReport LatencyFsMount::snapshot() {
  FsReport report;
  ::unlink(report_path_.c_str());
  if (pid_ > 0) ::kill(pid_, SIGUSR1);
  // The report is written beside its place and renamed: once there, it is whole.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::access(report_path_.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  report.text = read_file(report_path_);
  report.clients = parse_fs_clients(report.text);
  report.still_mounted = is_mount_point(mountpoint_);
  return report;
}

FsReport LatencyFsMount::unmount() {
  const auto r = run_process({"/usr/bin/fusermount3", "-u", mountpoint_});
  if (r.status != 0) {
    // With the unmount refused, waiting alone could block forever, so the daemon is told to end by
    // signal.
    FsReport failed = stop(SIGTERM);
    failed.log = "fusermount3 -u failed (" + r.err + "); " + failed.log;
    return failed;
  }
  return wait_for_end();
}

FsReport LatencyFsMount::stop(int signal) {
  // The guard matters: kill with -1 would signal every process the user may signal.
  if (pid_ > 0) ::kill(pid_, signal);
  return wait_for_end();
}

// Blocks without a time limit. With the child already reaped, status stays -1 but the report and
// log are still read.
FsReport LatencyFsMount::wait_for_end() {
  FsReport report;
  if (pid_ > 0) {
    int wstatus = 0;
    while (::waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
    }
    report.status = status_of(wstatus);
    pid_ = -1;
  }
  mounted_ = false;
  report.text = read_file(report_path_);
  report.log = read_file(log_path_);
  report.clients = parse_fs_clients(report.text);
  report.still_mounted = is_mount_point(mountpoint_);
  return report;
}

}  // namespace vorn::test
