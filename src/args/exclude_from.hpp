#pragma once
// --exclude-from: the patterns of a file, one a line.
#include <string>
#include <vector>

#include "args/inputs.hpp"
#include "util/expected.hpp"

namespace vorn {

// Reads the patterns of `file` ("-" is standard input) through `inputs`: one a line, trailing
// white space removed and blank lines skipped, as du reads its -X file. Fails with
// "cannot read 'FILE': REASON".
Expected<std::vector<std::string>, std::string> read_exclude_file(const std::string& file,
                                                                  Inputs& inputs);

// The patterns of a file's text.
std::vector<std::string> exclude_patterns(std::string_view text);

}  // namespace vorn
