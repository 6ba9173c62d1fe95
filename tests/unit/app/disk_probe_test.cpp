/*
 * Tests how a device name is traced to its block device, whether paths lie on rotating disks, and
 * how a mount table becomes a list of disks. FakeSystem lays out sysfs, device nodes and mount
 * points in a temporary directory, and its SysRoot goes into each call under test, so the lookups
 * land there and not in the real system. A test first builds the devices it needs, then compares
 * answers. Device names keep their real /dev/ form throughout, and the code under test has to map
 * them onto the fake directories.
 */
#include "app/disk_probe.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vorn {
namespace {

namespace fs = std::filesystem;

// A fake system under a temporary directory: sysfs at sys/, device nodes at dev/ and
// mount points at mnt/. Removed when the test ends.
class FakeSystem {
 public:
  // The base is made canonical because any_path_is_in_hdd resolves links in the paths it is given.
  // If the temporary directory were itself reached through a link, mount points built from base_
  // could fail to match the resolved paths.
  FakeSystem() {
    std::string templ = (fs::temp_directory_path() / "vorn-disk-probe-XXXXXX").string();
    base_ = fs::canonical(::mkdtemp(templ.data()));
    root_.sys = (base_ / "sys").string();
    root_.dev = (base_ / "dev").string();
    root_.mount_table = (base_ / "mountinfo").string();
    dir("sys/block");
    dir("dev");
  }
  ~FakeSystem() { fs::remove_all(base_); }

  const SysRoot& root() const { return root_; }
  std::string path(const std::string& rel) const { return (base_ / rel).string(); }

  std::string dir(const std::string& rel) const {
    fs::create_directories(base_ / rel);
    return path(rel);
  }
  void file(const std::string& rel, const std::string& content = "") const {
    fs::create_directories((base_ / rel).parent_path());
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next step reads it.
    std::ofstream(base_ / rel) << content;
  }
  void link(const std::string& rel, const std::string& target) const {
    fs::create_directories((base_ / rel).parent_path());
    // The target is stored as written: a relative one counts from the link's own directory, not
    // from base_, and it need not exist.
    fs::create_symlink(target, base_ / rel);
  }
  // /sys/block/{name}, with a driver link when `driver` is given.
  void block_device(const std::string& name, const std::string& driver = "") const {
    dir("sys/block/" + name);
    if (!driver.empty()) {
      dir("sys/bus/drivers/" + driver);
      // The link lies in sys/block/{name}/device, so three steps up reach sys, and bus/drivers
      // continues from there.
      link("sys/block/" + name + "/device/driver", "../../../bus/drivers/" + driver);
    }
  }

 private:
  fs::path base_;
  SysRoot root_;
};

TEST(ExtractBlockDeviceName, ReducesPartitionsToTheirDevice) {
  FakeSystem sys;
  // sdz is left out on purpose, and nvme0n1p is a device here so that a name ending in a bare "p"
  // can be found as it stands.
  for (auto name : {"sda", "xvdb", "vda", "nvme0n1", "mmcblk0", "sr0", "dm-0", "nvme0n1p"}) {
    sys.block_device(name);
  }
  // Two naming schemes meet here. sda12 loses all its trailing digits and gives sda, while
  // nvme0n1p2 loses the "p" with its number and gives nvme0n1, whose own last digit has to stay.
  // What is left must exist in sys/block.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/dev/sda1", "sda"},
      {"/dev/sda", "sda"},
      {"/dev/sda12", "sda"},
      {"/dev/xvdb3", "xvdb"},
      {"/dev/vda", "vda"},
      {"/dev/nvme0n1p2", "nvme0n1"},
      {"/dev/nvme0n1", "nvme0n1"},
      {"/dev/nvme0n1p", "nvme0n1p"},  // no partition number after the "p"
      {"/dev/mmcblk0p1", "mmcblk0"},
      {"/dev/sr0", "sr0"},  // other devices keep their digits
      {"/dev/dm-0", "dm-0"},
      {"/dev/sdz9", std::nullopt},  // no /sys/block/sdz
      {"/dev/", std::nullopt},      // would name /sys/block itself
      {"/dev", std::nullopt},
      {"sda1", std::nullopt},
      {"/devsda1", std::nullopt},
      {"/dev/../sys", std::nullopt},
      {"/dev/disk/by-id/x", std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(extract_block_device_name(name, sys.root()), expected) << name;
  }
}

TEST(ExtractBlockDeviceName, FollowsMapperAndRootLinks) {
  FakeSystem sys;
  sys.block_device("dm-0");
  sys.block_device("sda");
  sys.file("dev/dm-0");
  sys.file("dev/sda2");
  // From dev/mapper this leads to dev/dm-0, whose last component is the device name.
  sys.link("dev/mapper/vg-root", "../dm-0");
  // An absolute target starts with the fake dev directory and not with /dev/, so it has to be
  // matched against the root that was passed in.
  sys.link("dev/mapper/vg-absolute", sys.path("dev/dm-0"));
  // dm-7 exists neither in dev/ nor in sys/block, so this link leads to no device.
  sys.link("dev/mapper/dangling", "../dm-7");
  sys.file("dev/mapper/not-a-link");
  EXPECT_EQ(extract_block_device_name("/dev/mapper/vg-root", sys.root()), "dm-0");
  EXPECT_EQ(extract_block_device_name("/dev/mapper/vg-absolute", sys.root()), "dm-0");
  EXPECT_EQ(extract_block_device_name("/dev/mapper/dangling", sys.root()), std::nullopt);
  EXPECT_EQ(extract_block_device_name("/dev/mapper/not-a-link", sys.root()), std::nullopt);
  EXPECT_EQ(extract_block_device_name("/dev/mapper/missing", sys.root()), std::nullopt);

  // /dev/root as a device node of its own says nothing about the device behind it.
  sys.file("dev/root");
  EXPECT_EQ(extract_block_device_name("/dev/root", sys.root()), std::nullopt);
}

TEST(ExtractBlockDeviceName, RootLinkLeadsToThePartitionsDevice) {
  FakeSystem sys;
  sys.block_device("sda");
  sys.file("dev/sda2");
  // Two steps are needed: the link gives sda2, and the partition number then comes off to give
  // sda.
  sys.link("dev/root", "sda2");
  EXPECT_EQ(extract_block_device_name("/dev/root", sys.root()), "sda");
}

// Sets up three disks that differ only in their driver link, and one existing directory to ask
// about. The tests vary the list of disks and keep the path the same.
class AnyPathIsInHdd : public ::testing::Test {
 protected:
  AnyPathIsInHdd() {
    sys.block_device("sda", "virtio_blk");
    sys.block_device("sdb", "sd");
    sys.block_device("sdc");  // no driver link
    sys.dir("mnt/disk/sub");
  }
  bool probe(const std::vector<Disk>& disks) const {
    return any_path_is_in_hdd({sys.path("mnt/disk/sub")}, disks, sys.root());
  }
  Disk disk(const std::string& name, DiskKind kind, const std::string& mount = "mnt/disk") const {
    // No node is made in dev/ for such a name: for a plain disk or partition the entry in
    // sys/block is enough.
    return Disk{name, sys.path(mount), kind};
  }
  FakeSystem sys;
};

// A disk marked Hdd counts as rotating unless a driver link is found and names a virtual driver. A
// missing link or an unknown device therefore leaves the answer at true.
TEST_F(AnyPathIsInHdd, RotatingCountsUnlessProvenVirtual) {
  EXPECT_FALSE(probe({disk("/dev/sda1", DiskKind::Hdd)}));  // driver virtio_blk
  EXPECT_TRUE(probe({disk("/dev/sdb1", DiskKind::Hdd)}));   // driver sd
  EXPECT_TRUE(probe({disk("/dev/sdc1", DiskKind::Hdd)}));   // driver link unreadable
  EXPECT_TRUE(probe({disk("/dev/sdz9", DiskKind::Hdd)}));   // no /sys/block/sdz
  // A name that is not UTF-8 counts as rotating even when it leads to a virtual device.
  sys.block_device("\xff", "virtio_blk");
  EXPECT_TRUE(probe({disk("/dev/\xff", DiskKind::Hdd)}));
  sys.file("dev/root");
  EXPECT_TRUE(probe({disk("/dev/root", DiskKind::Hdd)}));  // no block device behind it
}

TEST_F(AnyPathIsInHdd, EveryVirtualDriverNameIsRecognised) {
  for (auto driver : {"virtio-blk", "xen_blkfront", "xen-blkfront", "vbd", "vmw_pvscsi",
                      "hv_storvsc", "virtio_blk"}) {
    // Each driver gets a system of its own, because creating the driver link of vda a second time
    // would throw.
    FakeSystem other;
    other.block_device("vda", driver);
    other.dir("mnt");
    EXPECT_FALSE(any_path_is_in_hdd(
        {other.path("mnt")}, {Disk{"/dev/vda1", other.path("mnt"), DiskKind::Hdd}}, other.root()))
        << driver;
  }
  sys.block_device("vdx", "virtio_blk_extra");  // whole-name comparison only
  EXPECT_TRUE(probe({disk("/dev/vdx", DiskKind::Hdd)}));
}

TEST_F(AnyPathIsInHdd, SolidStateAndUnknownDisksAreSkipped) {
  // sdb has the driver "sd", which passed as rotating above, so here the kind alone makes the
  // answer false.
  EXPECT_FALSE(probe({disk("/dev/sdb1", DiskKind::Ssd)}));
  EXPECT_FALSE(probe({disk("/dev/sdb1", DiskKind::Unknown)}));
  // All disks mounted at the innermost mount point are looked at, not just the first.
  EXPECT_TRUE(probe({disk("/dev/sdb1", DiskKind::Ssd), disk("/dev/sdb2", DiskKind::Hdd)}));
  // sda1 is marked Hdd but is virtual, and sdb2 has a real driver but is marked Ssd. Both
  // conditions must hold for the same disk.
  EXPECT_FALSE(probe({disk("/dev/sda1", DiskKind::Hdd), disk("/dev/sdb2", DiskKind::Ssd)}));
}

TEST_F(AnyPathIsInHdd, OnlyTheInnermostMountPointCounts) {
  const Disk root_hdd = disk("/dev/sdb1", DiskKind::Hdd, "mnt");
  const Disk inner_ssd = disk("/dev/sdb2", DiskKind::Ssd, "mnt/disk");
  // mnt and mnt/disk both contain mnt/disk/sub. The deeper one decides, so the Hdd at mnt is not
  // asked about.
  EXPECT_FALSE(probe({root_hdd, inner_ssd}));
  EXPECT_FALSE(probe({inner_ssd, root_hdd}));  // list order does not decide nesting
  EXPECT_TRUE(probe(
      {disk("/dev/sdb1", DiskKind::Ssd, "mnt"), disk("/dev/sdb2", DiskKind::Hdd, "mnt/disk")}));
  // "mnt/dis" is a byte prefix of the path but not a component prefix.
  sys.dir("mnt/dis");
  // Comparing plain text would take mnt/dis as the longest match and answer true from its Hdd; by
  // components only mnt contains the path, and that is an Ssd.
  EXPECT_FALSE(probe(
      {disk("/dev/sdb2", DiskKind::Ssd, "mnt"), disk("/dev/sdb1", DiskKind::Hdd, "mnt/dis")}));
  // A mount point written with a trailing slash is the same mount point.
  EXPECT_TRUE(probe({Disk{"/dev/sdb1", sys.path("mnt/disk/"), DiskKind::Hdd}}));
}

TEST_F(AnyPathIsInHdd, PathsAreCanonicalisedAndUnusableOnesSkipped) {
  const std::vector<Disk> disks = {disk("/dev/sdb1", DiskKind::Hdd)};
  sys.link("elsewhere", "mnt/disk/sub");
  sys.dir("outside");
  // This path is never created, so it cannot be resolved and is skipped.
  const auto missing = sys.path("mnt/disk/missing");
  EXPECT_TRUE(any_path_is_in_hdd({sys.path("elsewhere")}, disks, sys.root()));
  EXPECT_FALSE(any_path_is_in_hdd({missing}, disks, sys.root()));
  // The unusable first path does not end the search, and a path equal to the mount point counts as
  // being on it.
  EXPECT_TRUE(any_path_is_in_hdd({missing, sys.path("mnt/disk")}, disks, sys.root()));
  EXPECT_FALSE(any_path_is_in_hdd({sys.path("outside")}, disks, sys.root()));
  EXPECT_FALSE(any_path_is_in_hdd({}, disks, sys.root()));
  EXPECT_FALSE(any_path_is_in_hdd({sys.path("mnt/disk")}, {}, sys.root()));
  // A relative path is resolved against the working directory.
  const auto cwd = fs::current_path();
  fs::current_path(sys.path("mnt/disk"));
  EXPECT_TRUE(any_path_is_in_hdd({"sub"}, disks, sys.root()));
  EXPECT_TRUE(any_path_is_in_hdd({"."}, disks, sys.root()));
  // The working directory belongs to the whole process, so it is put back before the fixture
  // deletes the directory. The checks above are EXPECT and not ASSERT, so this line is reached
  // even when they fail.
  fs::current_path(cwd);
}

// One sysfs block device: devices/{name}/queue/rotational, the /sys/block and
// /sys/class/block links, and /sys/dev/block/{devno} when it has a device number.
void sysfs_device(const FakeSystem& sys, const std::string& name, const std::string& rotational,
                  const std::string& devno) {
  const auto dir = "sys/devices/pci/" + name;
  sys.dir(dir);
  // An empty `rotational` leaves the file out, which stands for a device whose kind cannot be
  // read.
  if (!rotational.empty()) sys.file(dir + "/queue/rotational", rotational + "\n");
  // Targets count from the link's directory: one step up from sys/block, two from sys/class/block
  // and sys/dev/block.
  sys.link("sys/block/" + name, "../devices/pci/" + name);
  sys.link("sys/class/block/" + name, "../../devices/pci/" + name);
  if (!devno.empty()) sys.link("sys/dev/block/" + devno, "../../devices/pci/" + name);
}

void sysfs_partition(const FakeSystem& sys, const std::string& parent, const std::string& name,
                     const std::string& devno) {
  // A partition lies inside its parent's directory and has neither queue/rotational nor a link in
  // sys/block. Its kind has to come from the directory above: sda1 is Hdd because sda holds "1".
  const auto dir = "sys/devices/pci/" + parent + "/" + name;
  sys.file(dir + "/partition", "1\n");
  sys.link("sys/class/block/" + name, "../../devices/pci/" + parent + "/" + name);
  sys.link("sys/dev/block/" + devno, "../../devices/pci/" + parent + "/" + name);
}

TEST(ListDisks, ReadsBlockDeviceMountsWithTheirKinds) {
  FakeSystem sys;
  sysfs_device(sys, "sda", "1", "8:0");
  sysfs_partition(sys, "sda", "sda1", "8:1");
  sysfs_device(sys, "nvme0n1", "0", "259:0");
  sysfs_partition(sys, "nvme0n1", "nvme0n1p2", "259:2");
  sysfs_device(sys, "sdb", "1", "8:16");
  sysfs_device(sys, "dm-0", "0", "253:0");
  sysfs_device(sys, "sdd", "", "8:48");  // no queue/rotational
  sys.file("dev/sdb");
  sys.file("dev/dm-0");
  sys.link("dev/mapper/vg-srv", "../dm-0");
  // In each row the third field is the device number and the fifth the mount point; the file
  // system type and the source follow the dash. "\\040" puts the octal escape \040 into the file,
  // which has to come back as a space.
  sys.file("mountinfo",
           "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
           "28 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
           "29 28 259:2 / /home rw,relatime - ext4 /dev/nvme0n1p2 rw\n"
           "30 28 0:50 / /data rw,relatime - btrfs /dev/sdb rw\n"  // no real device number
           "31 24 0:26 / /dev/shm rw - tmpfs tmpfs rw\n"
           "32 28 0:60 / /net rw - nfs server:/export rw\n"
           "33 28 253:0 / /srv rw - ext4 /dev/mapper/vg-srv rw\n"
           "34 28 0:70 / /srv/old rw - ext4 /dev/mapper/gone rw\n"
           "35 28 8:48 / /mnt/with\\040space rw - xfs /dev/sdd rw\n"
           "36 28 7:0 / /snap rw - squashfs /dev/loop0 rw\n"
           "37 28 0:80 / /tmp rw - tmpfs /dev/fake rw\n"      // pseudo file system
           "38 28 8:16 / /backup rw - ext4 /dev/root rw\n");  // found by device number
  // The order is that of the table. 0:50 has no entry in sys/dev/block, so /data gets its kind
  // through the name sdb, while /dev/root has no node and /backup gets it through 8:16. /srv/old
  // and /snap lead nowhere either way, so they are listed as Unknown and not dropped.
  const std::vector<Disk> expected = {
      {"/dev/sda1", "/", DiskKind::Hdd},
      {"/dev/nvme0n1p2", "/home", DiskKind::Ssd},
      {"/dev/sdb", "/data", DiskKind::Hdd},
      {"/dev/mapper/vg-srv", "/srv", DiskKind::Ssd},
      {"/dev/mapper/gone", "/srv/old", DiskKind::Unknown},
      {"/dev/sdd", "/mnt/with space", DiskKind::Unknown},
      {"/dev/loop0", "/snap", DiskKind::Unknown},
      {"/dev/root", "/backup", DiskKind::Hdd},
  };
  EXPECT_EQ(list_disks(sys.root()), expected);
}

TEST(ListDisks, UnreadableMountTableGivesNoDisks) {
  FakeSystem sys;
  // The constructor only sets the path of the mount table and writes no file, so there is nothing
  // to open here.
  EXPECT_TRUE(list_disks(sys.root()).empty());
}

}  // namespace
}  // namespace vorn
