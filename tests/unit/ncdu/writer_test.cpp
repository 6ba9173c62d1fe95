/*
 * Builds small trees by hand, writes each as an ncdu export to a temporary file and compares the
 * bytes with the literal JSON expected. What the export says of an entry comes from the EntryFacts
 * stored beside its name, not from the size in the tree node, which these tests leave at zero. One
 * further test directs the output at a device that refuses all data, to see the system error come
 * back.
 */
#include "ncdu/writer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vorn {
namespace {

using ncdu::EntryFacts;
using ncdu::Exclusion;
using ncdu::ExportName;
using ncdu::Kind;
using Tree = DataTree<ExportName, Bytes>;

// The size is zero on purpose: if the writer took its numbers from the node instead of the facts,
// the expected sizes would be missing.
Tree leaf(std::string name, EntryFacts facts) {
  return Tree::file(ExportName{OsStringDisplay(std::move(name)), facts}, Bytes{});
}
Tree dir(std::string name, EntryFacts facts, std::vector<Tree> children) {
  return Tree::dir(ExportName{OsStringDisplay(std::move(name)), facts}, Bytes{},
                   std::move(children));
}

std::string written(const Tree& tree) {
  FILE* file = std::tmpfile();
  // The fixed timestamp is the one that kHead expects in the metadata; with the current time the
  // text could not be compared.
  const auto result = ncdu::write_export(fileno(file), tree, 1700000000);
  EXPECT_TRUE(result) << result.error().message;
  // After writing, the end of the file is the length of the export. The pread then starts at
  // offset 0 without having to move the descriptor back.
  std::string text(static_cast<std::size_t>(::lseek(fileno(file), 0, SEEK_END)), '\0');
  ::pread(fileno(file), text.data(), text.size(), 0);
  std::fclose(file);
  return text;
}

// The start that each expected text shares: format version, metadata and the line break before the
// root. It changes whenever the program version does.
constexpr const char* kHead =
    "[1,2,{\"progname\":\"vorn\",\"progver\":\"0.23.0\",\"timestamp\":"
    "1700000000},\n";

// Covers the cases that decide which keys appear. Zero sizes are left out, and "dsize" is blocks
// times 512, so 8 blocks give 4096 and 32 give 16384. A device is written for the root and where
// it differs from the parent's, so `usb` has one while `x` and `empty` inside it do not.
TEST(NcduWriter, EachEntryCarriesWhatNcduWritesOfIt) {
  const EntryFacts d{
      .asize = 4096, .blocks = 8, .dev = 5, .ino = 2, .nlink = 3, .kind = Kind::Directory};
  const auto tree = dir(
      "/r", d,
      {leaf("f", {.asize = 3, .blocks = 8, .dev = 5, .ino = 9, .nlink = 1, .kind = Kind::Regular}),
       leaf("sparse", {.asize = 100000, .dev = 5, .nlink = 1, .kind = Kind::Regular}),
       leaf("h", {.asize = 3, .blocks = 8, .dev = 5, .ino = 7, .nlink = 2, .kind = Kind::Regular}),
       leaf("l", {.asize = 1, .dev = 5, .nlink = 1, .kind = Kind::Other}),
       leaf("gone", {.read_error = true}), leaf("*.o", {.excluded = Exclusion::Pattern}),
       dir("cache",
           {.asize = 4096,
            .blocks = 8,
            .dev = 5,
            .kind = Kind::Directory,
            .excluded = Exclusion::Pattern},
           {}),
       dir("mnt",
           {.asize = 60,
            .dev = 41,
            .kind = Kind::Directory,
            .excluded = Exclusion::OtherFileSystem},
           {}),
       dir("locked",
           {.asize = 4096, .blocks = 8, .dev = 5, .kind = Kind::Directory, .read_error = true}, {}),
       dir("usb", {.asize = 16384, .blocks = 32, .dev = 6, .kind = Kind::Directory},
           {leaf("x", {.asize = 1, .blocks = 8, .dev = 6, .kind = Kind::Regular}),
            dir("empty", {.dev = 6, .kind = Kind::Directory}, {})})});
  // An exclusion suppresses the sizes: `cache` loses its 4096 and `mnt` its 60, though `mnt` keeps
  // its device. The link keys appear for `h` with its 2 links, but not for `f` with 1, nor for the
  // root directory, whose count is 3.
  EXPECT_EQ(
      written(tree),
      std::string(kHead) +
          "[{\"name\":\"/r\",\"asize\":4096,\"dsize\":4096,\"dev\":5},\n"
          "{\"name\":\"f\",\"asize\":3,\"dsize\":4096},\n"
          "{\"name\":\"sparse\",\"asize\":100000},\n"
          "{\"name\":\"h\",\"asize\":3,\"dsize\":4096,\"ino\":7,\"hlnkc\":true,\"nlink\":2},\n"
          "{\"name\":\"l\",\"asize\":1,\"notreg\":true},\n"
          "{\"name\":\"gone\",\"read_error\":true},\n"
          "{\"name\":\"*.o\",\"excluded\":\"pattern\"},\n"
          "[{\"name\":\"cache\",\"excluded\":\"pattern\"}],\n"
          "[{\"name\":\"mnt\",\"dev\":41,\"excluded\":\"otherfs\"}],\n"
          "[{\"name\":\"locked\",\"asize\":4096,\"dsize\":4096,\"read_error\":true}],\n"
          "[{\"name\":\"usb\",\"asize\":16384,\"dsize\":16384,\"dev\":6},\n"
          "{\"name\":\"x\",\"asize\":1,\"dsize\":4096},\n"
          "[{\"name\":\"empty\"}]]]]");
}

TEST(NcduWriter, NamesAreTheirBytesWithJsonEscapesAndDel) {
  const auto tree = dir(
      "r", {.kind = Kind::Directory},
      {leaf("new\nline \"q\" \\ \x01\x7f", {.kind = Kind::Regular}),
       leaf("bad\xff\xfe", {.kind = Kind::Regular}), leaf("\xc3\xa9", {.kind = Kind::Regular})});
  // Bytes that are not valid UTF-8 are written raw, while quotes, backslashes, control characters
  // and DEL are escaped. The root has a status, so its device is written even though it is 0.
  EXPECT_EQ(written(tree), std::string(kHead) +
                               "[{\"name\":\"r\",\"dev\":0},\n"
                               "{\"name\":\"new\\nline \\\"q\\\" \\\\ \\u0001\\u007f\"},\n"
                               "{\"name\":\"bad\xff\xfe\"},\n"
                               "{\"name\":\"\xc3\xa9\"}]]");
}

// Several path arguments are joined under a root that is no entry: it has no status, and each
// argument then names its own device; an argument that is a file is an object there, and a
// single one that is a file is still written as the root directory the format requires.
TEST(NcduWriter, RootsWithoutStatusAndRootsThatAreFiles) {
  const auto joined = dir("(total)", {},
                          {leaf("a.txt", {.asize = 5, .dev = 3, .kind = Kind::Regular}),
                           dir("/srv", {.dev = 4, .kind = Kind::Directory}, {}),
                           leaf("missing", {.read_error = true})});
  // The joined root has default facts, so there is no device to inherit and both `a.txt` and
  // `/srv` state theirs. `missing` has no status and therefore no device either.
  EXPECT_EQ(written(joined), std::string(kHead) +
                                 "[{\"name\":\"(total)\"},\n"
                                 "{\"name\":\"a.txt\",\"asize\":5,\"dev\":3},\n"
                                 "[{\"name\":\"/srv\",\"dev\":4}],\n"
                                 "{\"name\":\"missing\",\"read_error\":true}]]");
  // The file's object is wrapped in an array of its own, in the form of a directory without
  // entries.
  EXPECT_EQ(written(leaf("a.txt", {.asize = 5, .dev = 3, .kind = Kind::Regular})),
            std::string(kHead) + "[{\"name\":\"a.txt\",\"asize\":5,\"dev\":3}]]");
}

TEST(NcduWriter, AFailedWriteIsTheSystemError) {
  // This device can be opened for writing, but each write to it fails with ENOSPC. Systems without
  // it skip the test.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  const auto result = ncdu::write_export(fd, leaf("r", {}), 0);
  ::close(fd);
  // The descriptor is already closed here, because a failing ASSERT returns from the test at once.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().error, ENOSPC);
  EXPECT_EQ(result.error().message, "No space left on device (os error 28)");
}

}  // namespace
}  // namespace vorn
