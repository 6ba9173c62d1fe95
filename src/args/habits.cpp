/*
 * Answers an option name with a fixed line of advice by searching a constant table from top to
 * bottom. The table is built at compile time and nothing changes it, so a lookup keeps no state
 * and allocates nothing. Both the names and the hints are views of string literals, so a returned
 * hint stays valid for the whole run.
 */
#include "args/habits.hpp"

#include <array>

namespace vorn::args {
namespace {

// One row of the table. Several rows may carry the same hint, as a short option and its long form
// often do; each spelling needs its own row, since the lookup knows nothing of aliases. The
// array's stated size must equal the number of rows: a smaller one does not compile, and a larger
// one adds blank rows that would match an empty option name.
struct Habit {
  // With its leading dashes, and without a value or an equals sign.
  std::string_view option;
  // Worded to be read alone, since the lookup returns it without the option's name.
  std::string_view hint;
};

// Where one letter means different things to different tools, the hint names each.
constexpr std::array<Habit, 43> kHabits{{
    {"-a", "to show every entry, use --min-ratio=0 --max-depth=inf"},
    {"--all", "to show every entry, use --min-ratio=0 --max-depth=inf"},
    {"--apparent-size", "for apparent sizes, use --quantity=apparent-size"},
    {"--show-apparent-size", "for apparent sizes, use --quantity=apparent-size"},
    {"-A", "for apparent sizes, use --quantity=apparent-size"},
    {"--inodes", "to count files and directories, use --quantity=item-count"},
    {"--show-item-count", "to count files and directories, use --quantity=item-count"},
    {"--filecount", "to count files and directories, use --quantity=item-count"},
    {"-f",
     "to count files and directories, use --quantity=item-count; to chart an export, "
     "--ncdu-input < FILE"},
    {"--input-file", "to chart an ncdu or gdu export, use --ncdu-input < FILE"},
    {"--output-file", "to write an ncdu export, use --ncdu-output > FILE"},
    {"-c",
     "several paths are totalled under \"(total)\" without asking; for no colour, use "
     "--color=never"},
    {"--total", "several paths are totalled under \"(total)\" without asking"},
    {"--no-color", "for no colour, use --color=never"},
    {"--no-colors", "for no colour, use --color=never"},
    {"-C",
     "for colour whatever the output, use --color=always; to count files and directories, "
     "--quantity=item-count"},
    {"--force-colors", "for colour whatever the output, use --color=always"},
    {"-t", "to hide entries smaller than a size, use --min-size=SIZE; for the N largest, -n N"},
    {"--threshold", "to hide entries smaller than a size, use --min-size=SIZE"},
    {"-z", "to hide entries smaller than a size, use --min-size=SIZE"},
    {"--top", "for the N largest entries, use -n N"},
    {"-F", "every directory is shown with its files: there is no files-only chart"},
    {"--only-file", "every directory is shown with its files: there is no files-only chart"},
    {"-L", "symbolic links are never followed: each counts as the link itself, as in du"},
    {"--dereference",
     "symbolic links are never followed: each counts as the link itself, as in du"},
    {"--follow-symlinks",
     "symbolic links are never followed: each counts as the link itself, as in du"},
    {"-P", "symbolic links are never followed: there is nothing to ask for"},
    {"--si", "sizes are in metric units (1K = 1000) already; --bytes-format=binary for 1024"},
    {"--human-readable", "sizes are in units already; --bytes-format=plain writes bytes"},
    {"--summarize", "for the total alone, use --max-depth=1"},
    {"-k",
     "sizes are written in units; --bytes-format=plain writes bytes, --quantity=block-count "
     "counts 512-byte blocks"},
    {"-B", "for sizes in bytes, use --bytes-format=plain; --bytes-format=binary for 1K = 1024"},
    {"--block-size",
     "for sizes in bytes, use --bytes-format=plain; --bytes-format=binary for 1K = 1024"},
    {"-l", "every link is counted already; -H counts each file once, as du does"},
    {"--count-links", "every link is counted already; -H counts each file once, as du does"},
    {"-S", "a directory always counts what it holds: there is no separate-dirs count"},
    {"-r", "to put the root first, use --top-down"},
    {"--reverse", "to put the root first, use --top-down"},
    {"--no-hidden", "to leave out hidden entries, use --exclude-hidden"},
    {"-i", "to leave out hidden entries, use --exclude-hidden; for patterns, --exclude=PATTERN"},
    {"-e", "to leave out entries by name, use --exclude=PATTERN"},
    {"-j", "for a JSON document, use --json-output"},
    {"--max-cores", "to set the number of threads, use --threads=N"},
}};

}  // namespace

// The comparison is exact and case matters: "-a" is about showing every entry while "-A" is about
// apparent sizes. A name with its value attached, such as "--threshold=1M", finds nothing, so the
// caller has to cut the value off first.
std::optional<std::string_view> habit_hint(std::string_view option) {
  for (const auto& habit : kHabits) {
    // The first match wins, so a second row for the same option would never be reached.
    if (habit.option == option) return habit.hint;
  }
  // Nothing, rather than an empty hint, lets the caller tell an unlisted option from a listed one.
  return std::nullopt;
}

}  // namespace vorn::args
