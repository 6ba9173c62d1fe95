#pragma once
// The configuration file: default options, one per line as they are typed on the command line.
//
// It is VORN_CONFIG when that is set, else $XDG_CONFIG_HOME/vorn/config (an absolute
// XDG_CONFIG_HOME only, as the XDG base directory rules say), else ~/.config/vorn/config. A
// file named by VORN_CONFIG must exist; the others may be missing. Both the environment and
// the file are asked of Inputs, so that every rank of vorn-mpi reads the same defaults.
//
// A line is split into words as a shell splits them: at blanks, with '…' and "…" quoting
// (a backslash escapes the next character, outside single quotes), and a word that begins
// with # starts a comment to the end of the line.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "args/inputs.hpp"
#include "util/expected.hpp"

namespace vorn {

// One line of the file that holds words.
struct ConfigLine {
  std::size_t number = 0;  // from 1
  std::vector<std::string> words;
};

// The configuration file of a run: where it is and, when it was there, its lines.
struct ConfigFile {
  std::string path;  // empty when no place is named (neither VORN_CONFIG, XDG nor HOME)
  bool found = false;
  std::vector<ConfigLine> lines;
};

// Finds and reads the file. A file that cannot be read (other than a default one that is not
// there) or a line that cannot be split is an error whose message names the file (and line).
Expected<ConfigFile, std::string> read_config_file(Inputs& inputs);

// The words of each line of `text` that holds any; the error names the line by its number.
Expected<std::vector<ConfigLine>, std::string> config_lines(std::string_view text);

}  // namespace vorn
