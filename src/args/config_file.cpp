/*
 * Finds the configuration file from the environment, reads it through Inputs and turns it into
 * numbered lines of words. read_config_file picks one path and fetches the text, config_lines cuts
 * the text at line feeds, and split_words breaks each piece into words by shell-like quoting. An
 * error gains its place on the way up: config_lines puts the line number before it and
 * read_config_file the path, as in "/etc/v:3: unclosed '".
 */
#include "args/config_file.hpp"

#include <cerrno>
#include <cstring>

namespace vorn {
namespace {

// The line feed is absent because config_lines has already cut the text there; the carriage return
// is present so that CRLF files leave no stray character on the last word.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The words of one line; an unclosed quote or a trailing backslash is an error.
Expected<std::vector<std::string>, std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    // Tested only where a word starts, so a#b stays one word.
    if (i == line.size() || line[i] == '#') break;
    std::string word;
    // Quoted and bare pieces that touch build one word: a'b c'd gives "ab cd", and '' alone gives
    // an empty word, which is kept.
    while (i < line.size() && !is_blank(line[i])) {
      const char c = line[i++];
      if (c == '\'') {
        const auto end = line.find('\'', i);
        if (end == std::string_view::npos) return unexpected(std::string("unclosed '"));
        word.append(line.substr(i, end - i));
        i = end + 1;
      } else if (c == '"') {
        for (;;) {
          if (i == line.size()) return unexpected(std::string("unclosed \""));
          const char d = line[i++];
          if (d == '"') break;
          // As in a shell, a backslash inside double quotes escapes only these.
          if (d == '\\' && i < line.size() &&
              std::string_view("\"\\$`").find(line[i]) != std::string_view::npos) {
            word += line[i++];
          } else {
            word += d;
          }
        }
      } else if (c == '\\') {
        if (i == line.size()) return unexpected(std::string("a backslash ends the line"));
        word += line[i++];
      } else {
        word += c;
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace

Expected<std::vector<ConfigLine>, std::string> config_lines(std::string_view text) {
  std::vector<ConfigLine> lines;
  // The number advances for blank and comment lines too, so it matches what an editor shows even
  // though those lines are not stored.
  for (std::size_t number = 1; !text.empty(); ++number) {
    const auto end = text.find('\n');
    auto words = split_words(text.substr(0, end));
    if (!words) return unexpected(std::to_string(number) + ": " + words.error());
    if (!words->empty()) lines.push_back({number, std::move(*words)});
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

Expected<ConfigFile, std::string> read_config_file(Inputs& inputs) {
  ConfigFile file;
  bool required = false;
  // A variable set to the empty string counts as unset, which also makes the front() call below
  // valid.
  const auto named = [&](const char* variable) {
    auto value = inputs.environment(variable);
    return value && !value->empty() ? value : std::nullopt;
  };
  if (auto path = named("VORN_CONFIG")) {
    // A file, never standard input, which is what Inputs reads for "-".
    file.path = *path == "-" ? "./-" : *path;
    required = true;
  } else if (auto xdg = named("XDG_CONFIG_HOME"); xdg && xdg->front() == '/') {
    file.path = *xdg + "/vorn/config";
  } else if (auto home = named("HOME")) {
    file.path = *home + "/.config/vorn/config";
  } else {
    return file;
  }
  auto text = inputs.read_file(file.path);
  if (!text) {
    // Only a default path may be absent, and only these two errors mean absence; others, such as a
    // permission error, are reported even for a default path.
    if (!required && (text.error() == ENOENT || text.error() == ENOTDIR)) return file;
    return unexpected("cannot read the config file '" + file.path +
                      "': " + std::strerror(text.error()));
  }
  file.found = true;
  auto lines = config_lines(*text);
  if (!lines) return unexpected(file.path + ":" + lines.error());
  file.lines = std::move(*lines);
  return file;
}

}  // namespace vorn
