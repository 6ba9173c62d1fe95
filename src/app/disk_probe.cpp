// Rotating-disk probe.
//
// A path is mapped to the disk mounted innermost above it: the disk whose mount point is
// the longest whole-component prefix of the canonical path. Every disk mounted exactly
// there that the kernel calls rotating is then checked against the driver of its block
// device, because virtual machines commonly expose their disks as rotating although
// they sit on whatever the host has; a paravirtual driver (virtio, Xen, Hyper-V, VMware)
// shows the disk is virtual. Anything that cannot be established on the way counts as
// rotating, so the probe errs towards one thread, which is slow but never thrashes a
// real spinning disk.
//
// The disk list comes from the mount table (libmount) with each disk's kind read from
// sysfs. A mount's device number leads to its sysfs directory through /sys/dev/block, which
// also works for /dev/root and other names that are no real device node; a partition's
// directory has no queue of its own, so its parent device's is read.
#include "app/disk_probe.hpp"

#include <libmount/libmount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "util/utf8.hpp"

namespace vorn {
namespace {

constexpr std::array<std::string_view, 7> kVirtualDrivers = {
    "virtio_blk", "virtio-blk", "xen_blkfront", "xen-blkfront", "vbd", "vmw_pvscsi", "hv_storvsc"};

std::optional<std::string> canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> read_link(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    auto n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// The non-empty components of a path other than ".", in order.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    auto slash = path.find('/');
    auto part = path.substr(0, slash);
    if (!part.empty() && part != ".") out.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

bool is_component_prefix(std::string_view prefix, std::string_view path) {
  if (prefix.starts_with('/') != path.starts_with('/')) return false;
  auto p = components(prefix);
  auto q = components(path);
  return p.size() <= q.size() && std::equal(p.begin(), p.end(), q.begin());
}

bool same_components(std::string_view a, std::string_view b) {
  return a.starts_with('/') == b.starts_with('/') && components(a) == components(b);
}

// Where a device path "/dev/..." is found on the file system (only tests move it).
std::string on_file_system(std::string_view device_path, const SysRoot& root) {
  if (device_path.starts_with("/dev/")) {
    return root.dev + std::string(device_path.substr(4));
  }
  return std::string(device_path);
}

// The canonical form of a device path, written again under "/dev/" when it stays there.
std::optional<std::string> canonical_device_path(std::string_view device_path,
                                                 const SysRoot& root) {
  auto resolved = canonical(on_file_system(device_path, root));
  if (!resolved) return std::nullopt;
  if (root.dev == "/dev") return resolved;
  auto dev = canonical(root.dev);
  if (dev && resolved->starts_with(*dev + "/")) return "/dev" + resolved->substr(dev->size());
  return resolved;
}

bool is_virtual_block_device(const std::string& block_device, const SysRoot& root) {
  auto target = read_link(root.sys + "/block/" + block_device + "/device/driver");
  if (!target) return false;
  auto parts = components(*target);
  if (parts.empty() || parts.back() == "..") return false;
  const auto driver = parts.back();
  if (!is_valid_utf8(driver)) return false;
  return std::find(kVirtualDrivers.begin(), kVirtualDrivers.end(), driver) != kVirtualDrivers.end();
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view partition_stripped(std::string_view rest) {
  if (rest.starts_with("sd") || rest.starts_with("vd") || rest.starts_with("xvd")) {
    while (!rest.empty() && is_ascii_digit(rest.back())) rest.remove_suffix(1);
    return rest;
  }
  if (rest.starts_with("nvme") || rest.starts_with("mmcblk")) {
    auto p = rest.rfind('p');
    if (p == std::string_view::npos || p == 0 || p + 1 == rest.size()) return rest;
    auto number = rest.substr(p + 1);
    if (std::all_of(number.begin(), number.end(), is_ascii_digit)) return rest.substr(0, p);
  }
  return rest;
}

// "1" → Hdd, "0" → Ssd, anything else or unreadable → Unknown.
std::optional<DiskKind> read_rotational(const std::string& device_dir) {
  std::ifstream in(device_dir + "/queue/rotational");
  std::string value;
  if (!(in >> value)) return std::nullopt;
  if (value == "1") return DiskKind::Hdd;
  if (value == "0") return DiskKind::Ssd;
  return DiskKind::Unknown;
}

// The sysfs directory of a mounted device: by device number first, then by the name the
// device path resolves to, then by the reduced block device name.
std::optional<std::string> device_dir(dev_t devno, std::string_view source, const SysRoot& root) {
  if (major(devno) != 0) {
    auto dir = canonical(root.sys + "/dev/block/" + std::to_string(major(devno)) + ":" +
                         std::to_string(minor(devno)));
    if (dir) return dir;
  }
  if (auto path = canonical_device_path(source, root)) {
    auto parts = components(*path);
    if (!parts.empty()) {
      auto dir = canonical(root.sys + "/class/block/" + std::string(parts.back()));
      if (dir) return dir;
    }
  }
  if (auto name = extract_block_device_name(source, root)) {
    return canonical(root.sys + "/block/" + *name);
  }
  return std::nullopt;
}

DiskKind disk_kind(dev_t devno, std::string_view source, const SysRoot& root) {
  auto dir = device_dir(devno, source, root);
  if (!dir) return DiskKind::Unknown;
  if (auto kind = read_rotational(*dir)) return *kind;
  // A partition keeps its queue in the parent device's directory.
  if (exists(*dir + "/partition")) {
    auto parent = dir->substr(0, dir->rfind('/'));
    if (auto kind = read_rotational(parent)) return *kind;
  }
  return DiskKind::Unknown;
}

}  // namespace

std::vector<Disk> list_disks(const SysRoot& root) {
  std::vector<Disk> disks;
  std::unique_ptr<libmnt_table, decltype(&mnt_unref_table)> table(
      mnt_new_table_from_file(root.mount_table.c_str()), &mnt_unref_table);
  if (!table) return disks;
  std::unique_ptr<libmnt_iter, decltype(&mnt_free_iter)> iter(mnt_new_iter(MNT_ITER_FORWARD),
                                                              &mnt_free_iter);
  if (!iter) return disks;
  libmnt_fs* fs = nullptr;
  while (mnt_table_next_fs(table.get(), iter.get(), &fs) == 0) {
    const char* source = mnt_fs_get_srcpath(fs);
    const char* target = mnt_fs_get_target(fs);
    if (source == nullptr || target == nullptr) continue;
    if (!std::string_view(source).starts_with("/dev/")) continue;
    if (mnt_fs_is_pseudofs(fs) || mnt_fs_is_netfs(fs)) continue;
    disks.push_back(Disk{source, target, disk_kind(mnt_fs_get_devno(fs), source, root)});
  }
  return disks;
}

std::optional<std::string> extract_block_device_name(std::string_view name, const SysRoot& root) {
  if (name.starts_with("/dev/mapper/") || name.starts_with("/dev/root")) {
    auto resolved = canonical_device_path(name, root);
    if (!resolved || !is_valid_utf8(*resolved) || *resolved == name) return std::nullopt;
    return extract_block_device_name(*resolved, root);
  }
  if (name.size() < 5 || !name.starts_with("/dev/")) return std::nullopt;
  const auto candidate = partition_stripped(name.substr(5));
  // A block device is one entry of /sys/block: an empty name would stand for the directory
  // itself, and a slash or dot-dot would leave it.
  if (candidate.empty() || candidate == "." || candidate == ".." ||
      candidate.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string result(candidate);
  if (!exists(root.sys + "/block/" + result)) return std::nullopt;
  return result;
}

bool any_path_is_in_hdd(const std::vector<std::string>& paths, const std::vector<Disk>& disks,
                        const SysRoot& root) {
  if (disks.empty()) return false;
  for (const auto& path : paths) {
    auto resolved = canonical(path);
    if (!resolved) continue;
    const Disk* innermost = nullptr;
    for (const auto& disk : disks) {
      if (!is_component_prefix(disk.mount_point, *resolved)) continue;
      // ">=": of equally long mount points the last listed wins, as a later mount hides an
      // earlier one at the same place.
      if (innermost == nullptr || disk.mount_point.size() >= innermost->mount_point.size()) {
        innermost = &disk;
      }
    }
    if (innermost == nullptr) continue;
    for (const auto& disk : disks) {
      if (disk.kind != DiskKind::Hdd) continue;
      if (!same_components(disk.mount_point, innermost->mount_point)) continue;
      if (!is_valid_utf8(disk.name)) return true;
      auto block_device = extract_block_device_name(disk.name, root);
      if (!block_device) return true;
      if (!is_virtual_block_device(*block_device, root)) return true;
    }
  }
  return false;
}

bool should_limit_to_one_thread(const std::vector<std::string>& paths) {
  if (paths.empty()) return false;
  return any_path_is_in_hdd(paths, list_disks());
}

}  // namespace vorn
