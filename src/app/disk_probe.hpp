#pragma once
// Whether a scan should run on one thread because a path lies on a rotating disk, where
// parallel reads only make the head seek back and forth.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The storage kind of a mounted disk as the kernel reports it.
enum class DiskKind { Hdd, Ssd, Unknown };

// One mounted disk: its device path (raw bytes), where it is mounted and its kind.
struct Disk {
  std::string name;
  std::string mount_point;
  DiskKind kind = DiskKind::Unknown;

  friend bool operator==(const Disk&, const Disk&) = default;
};

// Where the probe looks at the system. The defaults are the real system; tests point the
// fields at fixture trees, so no test ever depends on the machine's own disks.
struct SysRoot {
  // The sysfs tree: its block/, class/block/ and dev/block/ directories are read.
  std::string sys = "/sys";
  // Where device paths named "/dev/..." are looked up on the file system.
  std::string dev = "/dev";
  // The mount table, in mountinfo or fstab format.
  std::string mount_table = "/proc/self/mountinfo";
};

// The mounted block devices (sources under /dev, pseudo and network file systems left
// out) in mount-table order, each with its kind from the device's queue/rotational; a
// partition takes its parent device's. Empty when the mount table cannot be read.
std::vector<Disk> list_disks(const SysRoot& root = {});

// The name under /sys/block of the device a disk is known by: partitions reduced to their
// device (sda1 → sda, nvme0n1p2 → nvme0n1), /dev/mapper/ and /dev/root links followed.
// Nothing when the name does not lead to an existing /sys/block entry.
std::optional<std::string> extract_block_device_name(std::string_view name,
                                                     const SysRoot& root = {});

// Whether any of the paths (as typed; unresolvable ones are skipped) lies on a rotating
// disk that is not positively known to be a virtual one; only the innermost mount counts.
bool any_path_is_in_hdd(const std::vector<std::string>& paths, const std::vector<Disk>& disks,
                        const SysRoot& root = {});

// The question `--threads=auto` asks, against this machine's disks.
bool should_limit_to_one_thread(const std::vector<std::string>& paths);

}  // namespace vorn
