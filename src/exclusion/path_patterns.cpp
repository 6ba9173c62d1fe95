#include "exclusion/path_patterns.hpp"

#include <algorithm>

namespace vorn::exclusion {

namespace {

// Runs `text` through `glob`, starting afresh at the start of the whole path (`at_start`)
// and after every `/` that is not followed by another; `previous` is the byte before `text`.
void run_path(const Glob& glob, std::uint64_t* states, std::string_view text, char previous,
              bool at_start) {
  // Fed a component at a time: a fresh start is possible only where one begins.
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !((i == 0 && at_start) || (previous == '/' && text[i] != '/'))) {
      previous = text[i];
      continue;
    }
    glob.advance(states, text.substr(begin, i - begin));
    if (i == text.size()) break;
    glob.add_start(states);
    begin = i;
    previous = text[i];
  }
}

}  // namespace

PathPatterns::PathPatterns(const std::vector<std::string>& patterns) {
  for (const auto& pattern : patterns) {
    Glob glob(pattern);
    if (!glob.name_only()) {
      offsets_.push_back(state_words_);
      state_words_ += glob.words();
      path_globs_.push_back(std::move(glob));
    } else if (auto name = glob.literal()) {
      names_.push_back(std::move(*name));
    } else if (auto suffix = glob.literal_suffix()) {
      suffixes_.push_back(std::move(*suffix));
    } else {
      name_globs_.push_back(std::move(glob));
    }
  }
}

bool PathPatterns::matches_path(std::string_view path) const {
  // Each part of the path after a `/` (not followed by another), and the whole path.
  for (std::size_t p = 0; p < path.size(); ++p) {
    if (p > 0 && !(path[p - 1] == '/' && path[p] != '/')) continue;
    const std::string_view part = path.substr(p);
    for (const auto& name : names_) {
      if (part == name) return true;
    }
    for (const auto& suffix : suffixes_) {
      if (part.ends_with(suffix)) return true;
    }
  }
  auto whole = [&](const Glob& glob) {
    std::vector<std::uint64_t> states(glob.words(), 0);
    run_path(glob, states.data(), path, '\0', true);
    return glob.accepts(states.data());
  };
  return std::any_of(name_globs_.begin(), name_globs_.end(), whole) ||
         std::any_of(path_globs_.begin(), path_globs_.end(), whole);
}

void PathPatterns::enter_directory(std::string_view directory,
                                   std::vector<std::uint64_t>& states) const {
  states.assign(state_words_, 0);
  const bool separator = !directory.empty() && directory.back() != '/';
  for (std::size_t g = 0; g < path_globs_.size(); ++g) {
    std::uint64_t* own = states.data() + offsets_[g];
    run_path(path_globs_[g], own, directory, '\0', true);
    if (separator) run_path(path_globs_[g], own, "/", directory.back(), false);
  }
}

void PathPatterns::enter_subdirectory(const std::vector<std::uint64_t>& parent,
                                      std::string_view name,
                                      std::vector<std::uint64_t>& states) const {
  states = parent;
  for (std::size_t g = 0; g < path_globs_.size(); ++g) {
    std::uint64_t* own = states.data() + offsets_[g];
    // The name follows a `/` and holds none; another `/` follows it.
    run_path(path_globs_[g], own, name, '/', false);
    run_path(path_globs_[g], own, "/", name.back(), false);
  }
}

bool PathPatterns::matches_name(std::string_view name) const {
  for (const auto& literal : names_) {
    if (name == literal) return true;
  }
  for (const auto& suffix : suffixes_) {
    if (name.ends_with(suffix)) return true;
  }
  return std::any_of(name_globs_.begin(), name_globs_.end(),
                     [&](const Glob& glob) { return glob.matches(name); });
}

bool PathPatterns::matches_entry(const std::vector<std::uint64_t>& states,
                                 std::string_view name) const {
  if (matches_name(name)) return true;
  std::uint64_t local[8];
  std::vector<std::uint64_t> heap;
  for (std::size_t g = 0; g < path_globs_.size(); ++g) {
    const Glob& glob = path_globs_[g];
    std::uint64_t* own = local;
    if (glob.words() > 8) {
      heap.resize(glob.words());
      own = heap.data();
    }
    const std::uint64_t* pending = states.data() + offsets_[g];
    // With nothing pending from the directory's path, most names fail on their first byte.
    if (!glob.may_start_with(static_cast<unsigned char>(name.front())) &&
        std::all_of(pending, pending + glob.words(), [](std::uint64_t w) { return w == 0; })) {
      continue;
    }
    std::copy_n(pending, glob.words(), own);
    // A name always follows a `/`, and never starts with one: a part of the path starts here.
    if (glob.run(own, name)) return true;
  }
  return false;
}

}  // namespace vorn::exclusion
