/*
 * Builds a directory tree for a test and takes it down again. The constructor makes a fresh root
 * with mkdtemp, the creating methods join a relative name to root_ and make the entry there, and a
 * failed system call turns into a std::runtime_error through check. chain and remove_tree go level
 * by level through directory descriptors, because nested directories can grow past the longest
 * path the system accepts. The destructor hands root_ to remove_tree, which reports no failure and
 * leaves what it cannot remove.
 */
#include "support/temp_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorn::test {
namespace {

void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("TempTree: " + what);
}

// O_NOFOLLOW makes the open fail on a symbolic link, so a link to a directory is not walked into
// during removal.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens the subdirectory `name` of `parent`, giving it back its permissions if need be.
int open_directory(int parent, const char* name) {
  int fd = ::openat(parent, name, kDirectoryFlags);
  // A directory with mode 0 answers EACCES, but its owner may still change the mode, so one chmod
  // and a second open are tried. Other errors return -1 at once.
  if (fd < 0 && errno == EACCES && ::fchmodat(parent, name, 0700, 0) == 0) {
    fd = ::openat(parent, name, kDirectoryFlags);
  }
  return fd;
}

// Removes what `dir` holds that is not a directory; returns the subdirectories left.
std::vector<std::string> clear_files(int dir) {
  std::vector<std::string> names;
  // closedir also closes the descriptor given to fdopendir, so the listing gets one of its own and
  // `dir` stays open for unlinkat below.
  const int listing = ::openat(dir, ".", kDirectoryFlags);
  if (listing < 0) return names;
  DIR* stream = ::fdopendir(listing);
  if (stream == nullptr) {
    ::close(listing);
    return names;
  }
  while (const dirent* entry = ::readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(stream);
  // Removed only once the listing is read: entries removed during it might hide others.
  std::erase_if(names, [&](const std::string& name) {
    // Linux answers EISDIR for a directory, and only those names stay. A name that fails for
    // another reason is dropped too, so the walk does not stop at it.
    return ::unlinkat(dir, name.c_str(), 0) == 0 || errno != EISDIR;
  });
  return names;
}

// Removes the directory `path` and everything in it. It walks down by descriptors and back up
// through "..", keeping only names on its stack, so no path grows with the depth and a chain
// of any depth is removed with a few descriptors.
void remove_tree(const std::string& path) {
  ::chmod(path.c_str(), 0700);
  int fd = ::open(path.c_str(), kDirectoryFlags);
  if (fd < 0) return;
  // For every level below the root: its name and the subdirectories still to remove in it.
  struct Level {
    std::string name;
    std::vector<std::string> pending;
  };
  std::vector<Level> levels;
  std::vector<std::string> pending = clear_files(fd);
  // For a/b under the root: "a" is entered, then "b", and levels holds {a, b}. b has nothing
  // pending, so ".." leads back to a, b is removed from there, and a's own list is taken up again.
  for (;;) {
    if (!pending.empty()) {
      const std::string name = std::move(pending.back());
      pending.pop_back();
      const int below = open_directory(fd, name.c_str());
      // The name has already left `pending`, so a directory that cannot be opened is passed over
      // once and not tried forever.
      if (below < 0) continue;
      ::close(fd);
      fd = below;
      // The entry pairs the child's name with its parent's remaining names, since both are needed
      // when the walk comes back up. It must be pushed before clear_files refills `pending`.
      levels.push_back({name, std::move(pending)});
      pending = clear_files(fd);
      continue;
    }
    if (levels.empty()) break;
    // The parent is opened while the child's descriptor is still open, as ".." is looked up from
    // it.
    const int above = ::openat(fd, "..", kDirectoryFlags);
    ::close(fd);
    if (above < 0) return;
    fd = above;
    ::unlinkat(fd, levels.back().name.c_str(), AT_REMOVEDIR);
    pending = std::move(levels.back().pending);
    levels.pop_back();
  }
  ::close(fd);
  ::rmdir(path.c_str());
}

void make_parent(const std::string& p) {
  std::error_code ec;
  // The error is dropped because the call that then creates the entry fails as well when the
  // parent is missing, and its check names the path.
  std::filesystem::create_directories(std::filesystem::path(p).parent_path(), ec);
}

void write_file(int dir, const char* name, std::size_t length, const std::string& what) {
  const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  check(fd >= 0, "create " + what);
  const std::string block(4096, 'x');
  while (length > 0) {
    // 10000 bytes go out as 4096, 4096 and 1808; a length of 0 skips the loop and leaves an empty
    // file.
    const auto n = length < block.size() ? length : block.size();
    const bool written = ::write(fd, block.data(), n) == static_cast<ssize_t>(n);
    // Closed before check, which throws on failure.
    if (!written) ::close(fd);
    check(written, "write " + what);
    length -= n;
  }
  ::close(fd);
}

}  // namespace

TempTree::TempTree(const std::string& base) {
  std::string pattern =
      (base.empty() ? std::filesystem::temp_directory_path().string() : base) + "/vorn-test-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable buffer ending in a null.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  check(::mkdtemp(buf.data()) != nullptr, "mkdtemp");
  root_ = buf.data();
}

TempTree::~TempTree() {
  remove_tree(root_);
}

std::string TempTree::path(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

void TempTree::dir(std::string_view relative) const {
  std::error_code ec;
  std::filesystem::create_directories(path(relative), ec);
  check(!ec, "mkdir " + std::string(relative));
}

void TempTree::file(std::string_view relative, std::size_t length) const {
  const auto p = path(relative);
  make_parent(p);
  write_file(AT_FDCWD, p.c_str(), length, p);
}

void TempTree::sparse(std::string_view relative, std::size_t length) const {
  const auto p = path(relative);
  make_parent(p);
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  check(fd >= 0, "create " + p);
  check(::ftruncate(fd, static_cast<off_t>(length)) == 0, "truncate " + p);
  ::close(fd);
}

void TempTree::symlink(std::string_view target, std::string_view relative) const {
  const auto p = path(relative);
  make_parent(p);
  check(::symlink(std::string(target).c_str(), p.c_str()) == 0, "symlink " + p);
}

void TempTree::hardlink(std::string_view existing, std::string_view relative) const {
  const auto p = path(relative);
  make_parent(p);
  check(::link(path(existing).c_str(), p.c_str()) == 0, "link " + p);
}

void TempTree::lock(std::string_view relative) const {
  const auto p = path(relative);
  check(::chmod(p.c_str(), 0) == 0, "chmod " + p);
}

int TempTree::chain(std::string_view relative, const ChainShape& shape) const {
  const auto parent = path(relative);
  int fd = ::open(parent.c_str(), kDirectoryFlags);
  check(fd >= 0, "open " + parent);
  // With zero levels the caller gets the descriptor of `relative` itself.
  for (std::size_t i = 0; i < shape.levels; ++i) {
    const bool made = ::mkdirat(fd, shape.name.c_str(), 0755) == 0;
    if (made && shape.file_per_level) write_file(fd, "file", 100 + i % 5000, "file in chain");
    const int next = made ? ::openat(fd, shape.name.c_str(), kDirectoryFlags) : -1;
    ::close(fd);
    // Checked after the close, so a level that cannot be made or opened throws with no descriptor
    // left open.
    check(next >= 0, "level " + std::to_string(i) + " of the chain in " + parent);
    fd = next;
  }
  return fd;
}

}  // namespace vorn::test
