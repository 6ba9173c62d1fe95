// Overlapping path removal.
//
// Scanning a directory twice, or a directory and something inside it,
// would record the same links twice and subtract sizes that were never
// counted twice. Each argument that is itself a directory is canonicalised;
// every pair is then compared component by component on the real paths:
// of two equal ones the later goes, of two nested ones the inner goes.
//
// Two bind mounts of one directory have different real paths, so before
// that, of arguments that are the same directory (device and inode) the
// later ones go. The two steps run one after the other: together in one
// pass, a loop of mounts could make every argument lie inside another.
#include "app/overlapping_paths.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <utility>

#include "hardlink/path_components.hpp"

namespace vorn {

namespace {

// A directory argument as the comparisons see it.
struct RealDirectory {
  std::string path;  // absolute, every symbolic link resolved
  dev_t dev;
  ino_t ino;
};

std::optional<RealDirectory> real_directory(const std::string& argument) {
  struct stat st {};
  if (::lstat(argument.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  char* resolved = ::realpath(argument.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  RealDirectory real{.path = resolved, .dev = st.st_dev, .ino = st.st_ino};
  std::free(resolved);
  return real;
}

}  // namespace

void remove_overlapping_paths(std::vector<std::string>& arguments) {
  std::vector<std::optional<RealDirectory>> real;
  real.reserve(arguments.size());
  for (const std::string& argument : arguments) real.push_back(real_directory(argument));

  std::vector<bool> marked(arguments.size(), false);
  std::size_t marks = 0;
  const auto mark = [&](std::size_t k) {
    if (!marked[k]) ++marks;
    marked[k] = true;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!real[i] || marked[i]) continue;
    for (std::size_t j = i + 1; j < arguments.size(); ++j) {
      if (real[j] && real[j]->dev == real[i]->dev && real[j]->ino == real[i]->ino) mark(j);
    }
  }
  // The path comparisons see only what the first step left; among those every pair is
  // compared, marked or not.
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    if (marked[k]) real[k].reset();
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!real[i]) continue;
    for (std::size_t j = i + 1; j < arguments.size(); ++j) {
      if (!real[j]) continue;
      const bool i_in_j = path_starts_with(real[i]->path, real[j]->path);
      const bool j_in_i = path_starts_with(real[j]->path, real[i]->path);
      if (i_in_j && j_in_i) {
        mark(j);
      } else if (i_in_j) {
        mark(i);
      } else if (j_in_i) {
        mark(j);
      }
    }
  }
  if (marks == 0) return;

  std::vector<std::string> kept;
  kept.reserve(arguments.size() - marks);
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    if (!marked[k]) kept.push_back(std::move(arguments[k]));
  }
  arguments = std::move(kept);
}

}  // namespace vorn
