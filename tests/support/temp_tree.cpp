#include "support/temp_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorn::testing {
namespace {
void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("TempTree: " + what);
}
}  // namespace

TempTree::TempTree(const std::string& base) {
  std::string pattern =
      (base.empty() ? std::filesystem::temp_directory_path().string() : base) + "/vorn-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  check(::mkdtemp(buf.data()) != nullptr, "mkdtemp");
  root_ = buf.data();
}

TempTree::~TempTree() {
  // A path cannot reach the bottom of a chain: lift it up one level at a time, until a path
  // can.
  for (const auto& parent : chains_) {
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) continue;
    while (::renameat(fd, "d/d", fd, "up") == 0 && ::unlinkat(fd, "d", AT_REMOVEDIR) == 0 &&
           ::renameat(fd, "up", fd, "d") == 0) {
    }
    ::close(fd);
  }
  std::error_code ec;
  // Restore permissions a test may have removed so the tree can be deleted.
  for (auto it = std::filesystem::recursive_directory_iterator(
           root_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  std::filesystem::remove_all(root_, ec);
}

std::string TempTree::path(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

void TempTree::dir(std::string_view relative) const {
  std::error_code ec;
  std::filesystem::create_directories(path(relative), ec);
  check(!ec, "mkdir " + std::string(relative));
}

static void make_parent(const std::string& p) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(p).parent_path(), ec);
}

void TempTree::file(std::string_view relative, std::size_t length) const {
  const auto p = path(relative);
  make_parent(p);
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  check(fd >= 0, "create " + p);
  std::string block(4096, 'x');
  while (length > 0) {
    const auto n = length < block.size() ? length : block.size();
    check(::write(fd, block.data(), n) == static_cast<ssize_t>(n), "write " + p);
    length -= n;
  }
  ::close(fd);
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

int TempTree::chain(std::string_view relative, int levels) {
  const auto parent = path(relative);
  int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
  check(fd >= 0, "open " + parent);
  chains_.push_back(parent);
  for (int i = 0; i < levels; ++i) {
    check(::mkdirat(fd, "d", 0755) == 0, "mkdir in chain");
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    check(next >= 0, "open in chain");
    fd = next;
  }
  return fd;
}

}  // namespace vorn::testing
