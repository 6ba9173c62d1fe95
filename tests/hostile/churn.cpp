// Every change is made relative to the root's descriptor, so it needs no path and never
// leaves the root. Failures (a slot already gone, a directory not empty) are expected and
// ignored: only the race with the scanner matters.
#include "hostile/churn.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace vorn::test {
namespace {

constexpr int kSlots = 48;

std::string slot(int i) {
  return "s" + std::to_string(i);
}

// Removes `name` under `dir`, whatever it is, with its contents.
void remove_at(int dir, const std::string& name) {
  if (::unlinkat(dir, name.c_str(), 0) == 0) return;
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  std::vector<std::string> names;
  if (DIR* d = ::fdopendir(::dup(fd))) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  for (const auto& n : names) remove_at(fd, n);
  ::close(fd);
  ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

void make_file(int dir, const std::string& name, std::size_t length) {
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  static const std::string block(4096, 'x');
  for (std::size_t done = 0; done < length; done += block.size()) {
    if (::write(fd, block.data(), block.size()) < 0) break;
  }
  ::close(fd);
}

// A directory with a few files and one subdirectory that has files of its own.
void make_dir(int dir, const std::string& name, std::mt19937& rng) {
  if (::mkdirat(dir, name.c_str(), 0755) != 0) return;
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  for (int i = 0; i < 4; ++i) make_file(fd, "f" + std::to_string(i), rng() % 20000);
  if (::mkdirat(fd, "sub", 0755) == 0) {
    const int sub = ::openat(fd, "sub", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sub >= 0) {
      for (int i = 0; i < 3; ++i) make_file(sub, "g" + std::to_string(i), rng() % 20000);
      ::close(sub);
    }
  }
  ::close(fd);
}

void make_any(int dir, const std::string& name, int kind, std::mt19937& rng) {
  switch (kind) {
    case 0:
      make_file(dir, name, rng() % 50000);
      break;
    case 1:
      make_dir(dir, name, rng);
      break;
    default:
      ::symlinkat(slot(static_cast<int>(rng() % kSlots)).c_str(), dir, name.c_str());
      break;
  }
}

}  // namespace

Churn::Churn(const std::string& root, std::uint32_t seed)
    : root_fd_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  std::mt19937 rng(seed);
  for (int i = 0; i < kSlots; ++i) make_any(root_fd_, slot(i), i % 3, rng);
  thread_ = std::thread([this, seed] { run(seed + 1); });
}

Churn::~Churn() {
  stop_.store(true);
  thread_.join();
  if (root_fd_ >= 0) ::close(root_fd_);
}

void Churn::run(std::uint32_t seed) {
  std::mt19937 rng(seed);
  while (!stop_.load(std::memory_order_relaxed)) {
    const std::string a = slot(static_cast<int>(rng() % kSlots));
    const std::string b = slot(static_cast<int>(rng() % kSlots));
    switch (rng() % 6) {
      case 0:
        remove_at(root_fd_, a);
        break;
      case 1:
        make_any(root_fd_, a, static_cast<int>(rng() % 3), rng);
        break;
      case 2:
        ::renameat(root_fd_, a.c_str(), root_fd_, b.c_str());
        break;
      case 3:
        ::renameat2(root_fd_, a.c_str(), root_fd_, b.c_str(), RENAME_EXCHANGE);
        break;
      default: {
        // Change the kind in place: build the new entry aside, exchange, drop the old one.
        const std::string aside = "t" + a;
        remove_at(root_fd_, aside);
        make_any(root_fd_, aside, static_cast<int>(rng() % 3), rng);
        if (::renameat2(root_fd_, aside.c_str(), root_fd_, a.c_str(), RENAME_EXCHANGE) != 0) {
          ::renameat(root_fd_, aside.c_str(), root_fd_, a.c_str());
        }
        remove_at(root_fd_, aside);
        break;
      }
    }
    changes_.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace vorn::test
