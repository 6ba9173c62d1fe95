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
    if (glob.name_only()) {
      name_globs_.push_back(std::move(glob));
    } else {
      offsets_.push_back(state_words_);
      state_words_ += glob.words();
      path_globs_.push_back(std::move(glob));
    }
  }
}

bool PathPatterns::matches_path(std::string_view path) const {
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

bool PathPatterns::matches_name(std::string_view name) const {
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
    std::copy_n(states.data() + offsets_[g], glob.words(), own);
    // A name always follows a `/`, and never starts with one: a part of the path starts here.
    if (glob.run(own, name)) return true;
  }
  return false;
}

}  // namespace vorn::exclusion
