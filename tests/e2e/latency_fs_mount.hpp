#pragma once
// The benchmark's FUSE file system (bench/latency_fs) mounted for one test: started in the
// foreground, waited for until the mount is there, and always unmounted and stopped when
// the test ends, so that a failing test leaves no mount behind for the temporary tree's
// removal to run into.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::test {

// One client line of the daemon's report.
struct FsClient {
  std::size_t id = 0;
  pid_t pid = 0;
  std::uint64_t requests = 0;
  unsigned peak_in_flight = 0;
  unsigned peak_asked = 0;
  std::string name;
};

// How the daemon ended and what it reported.
struct FsReport {
  int status = -1;   // its exit status, or 128 + the signal
  std::string text;  // the report as written
  std::string log;   // what it wrote on standard error
  std::vector<FsClient> clients;
  bool still_mounted = false;
};

class LatencyFsMount {
 public:
  // Serves `source` at `mountpoint` (both existing directories) with the extra `options`;
  // the report and the log go to files in `work_dir`. Returns once the mount is there, the
  // daemon has ended, or ten seconds have passed.
  LatencyFsMount(const std::string& source, const std::string& mountpoint,
                 const std::vector<std::string>& options, const std::string& work_dir);
  ~LatencyFsMount();
  LatencyFsMount(const LatencyFsMount&) = delete;
  LatencyFsMount& operator=(const LatencyFsMount&) = delete;

  bool mounted() const { return mounted_; }
  // The daemon's message when it found that it cannot mount here (exit status 3).
  const std::optional<std::string>& unavailable() const { return unavailable_; }
  // Why the mount is not there otherwise (the daemon's status and log).
  std::string failure() const { return failure_; }
  pid_t pid() const { return pid_; }

  // The report as it is now, written on SIGUSR1 while the daemon goes on serving.
  FsReport snapshot();
  // Unmounts with fusermount3 -u and waits for the daemon to end.
  FsReport unmount();
  // Sends `signal` to the daemon and waits for it to end.
  FsReport stop(int signal);

 private:
  FsReport wait_for_end();

  std::string mountpoint_;
  std::string report_path_;
  std::string log_path_;
  pid_t pid_ = -1;
  bool mounted_ = false;
  std::optional<std::string> unavailable_;
  std::string failure_;
};

// The client lines of a report.
std::vector<FsClient> parse_fs_clients(const std::string& report);

}  // namespace vorn::test

// Skips the test, with the daemon's reason, where FUSE cannot be mounted; fails it when the
// daemon could not start for another reason.
#define VORN_REQUIRE_FUSE_MOUNT(mount)                                         \
  if ((mount).unavailable())                                                   \
    GTEST_SKIP() << "FUSE cannot be mounted here: " << *(mount).unavailable(); \
  ASSERT_TRUE((mount).mounted()) << (mount).failure()
