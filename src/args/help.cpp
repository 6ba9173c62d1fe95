// Help layout.
//
// Every entry has a left part (short name, long name, value names) and a right part
// (help text, then the default, the aliases and the possible values in brackets). The
// short help puts both on one line, the right parts aligned in one column; the long help
// puts the right part below the left one, indented, with a blank line between entries,
// and lists each possible value on a line of its own with its help. -h and --help are
// two parser flags but one entry here, as are -V and --version.
#include "args/help.hpp"

#include <CLI/App.hpp>

#include <algorithm>

namespace vorn::args {
namespace {

// One example of the help's last section; the short help prints the command alone, the long help
// the description above it.
struct Example {
  std::string_view description;
  std::string_view command;
};

// Each command must begin with "vorn", because render_examples cuts off that many characters and
// puts the running program's name there.
constexpr Example kExamples[] = {
    {"Show disk usage chart of current working directory", "vorn"},
    {"Show disk usage chart of a single file or directory", "vorn path/to/file/or/directory"},
    {"Compare disk usages of multiple files and/or directories", "vorn file.txt dir/"},
    {"Show chart in apparent sizes instead of block sizes", "vorn --quantity=apparent-size"},
    {"Detect and subtract the sizes of hardlinks from their parent nodes",
     "vorn --deduplicate-hardlinks"},
    {"Show sizes in plain numbers instead of metric units", "vorn --bytes-format=plain"},
    {"Show sizes in base 2\u00b9\u2070 units (binary) instead of base 10\u00b3 units (metric)",
     "vorn --bytes-format=binary"},
    {"Show disk usage chart of all entries regardless of size", "vorn --min-ratio=0"},
    {"Only show disk usage chart of entries whose size is at least 5% of total",
     "vorn --min-ratio=0.05"},
    {"Show disk usage data as JSON instead of chart",
     "vorn --min-ratio=0 --max-depth=inf --json-output | jq"},
    {"Visualize existing JSON representation of disk usage data",
     "vorn --json-input < disk-usage.json"},
};

// Ten spaces, deeper than the six that an option without a short name has before its "--".
constexpr std::string_view kLongIndent = "          ";

// One option or positional argument, ready to print; make_help fills it and render_short or
// render_long lays it out.
struct Entry {
  std::string left;
  std::string help;
  std::vector<std::string> notes;  // "[default: metric]", "[aliases: ...]"
  // Borrowed from the formatter's possible_values_ and not owned; null when the option has no
  // listed values.
  const std::vector<ValueHelp>* values = nullptr;
};

// Gives, for instance, "  -w, --total-width <N>" with a short name. Only the first short name is
// shown; the option text, when there is one, follows the long name.
std::string option_left(const CLI::Option& opt, std::string_view long_name) {
  std::string left = "  ";
  const auto& snames = opt.get_snames();
  // The four spaces are as wide as "-x, ", so the long names line up whether or not there is a
  // short one.
  left += snames.empty() ? "    " : "-" + snames.front() + ", ";
  left += "--";
  left += long_name;
  if (!opt.get_option_text().empty()) left += " " + opt.get_option_text();
  return left;
}

// The brackets and dots mark the argument as optional and repeatable; they are fixed text, not
// taken from the parser's settings.
std::string positional_left(const CLI::Option& opt) {
  return "  [" + opt.get_name() + "]...";
}

// The width must be at least the length of the longest left part in the list.
std::string render_short(const std::vector<Entry>& entries, std::size_t width) {
  std::string out;
  for (const auto& e : entries) {
    std::string line = e.left;
    // Pads to the common column plus a gap of two: with width 20, a left part of 14 gets 8 spaces.
    // A left part longer than width + 2 would wrap the unsigned subtraction round to a huge count.
    line.append(width + 2 - e.left.size(), ' ');
    line += e.help;
    for (const auto& note : e.notes) line += " " + note;
    if (e.values != nullptr) {
      line += " [possible values: ";
      for (std::size_t i = 0; i < e.values->size(); ++i) {
        if (i > 0) line += ", ";
        line += (*e.values)[i].name;
      }
      line += "]";
    }
    out += line + "\n";
  }
  return out;
}

std::string render_long(const std::vector<Entry>& entries) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    // The blank line goes before each entry but the first, so the list neither starts nor ends
    // with one; make_help adds the spacing between sections.
    if (i > 0) out += "\n";
    out += e.left + "\n";
    out += std::string(kLongIndent) + e.help + "\n";
    if (!e.notes.empty()) {
      out += "\n" + std::string(kLongIndent);
      // All notes share one line, separated by spaces.
      for (std::size_t n = 0; n < e.notes.size(); ++n) out += (n > 0 ? " " : "") + e.notes[n];
      out += "\n";
    }
    if (e.values != nullptr) {
      // Measured for each entry on its own, so a long value name in one option does not push out
      // the help of another.
      std::size_t name_width = 0;
      for (const auto& v : *e.values) name_width = std::max(name_width, v.name.size());
      out += "\n" + std::string(kLongIndent) + "Possible values:\n";
      for (const auto& v : *e.values) {
        out += std::string(kLongIndent) + "- ";
        out += v.name;
        out += ":";
        // The padding follows the colon, so the help texts align: with a longest name of 13, a
        // name of 6 gets 8 spaces and the longest gets 1.
        out.append(name_width - v.name.size() + 1, ' ');
        out += v.help;
        out += "\n";
      }
    }
  }
  return out;
}

// Appended after the examples when set_program was told that this is the MPI program; it starts
// with a line feed to leave a blank line before it.
constexpr std::string_view kMpiAbout =
    "\nvorn-mpi runs the same scan on every rank of an MPI job (mpirun -n N vorn-mpi ...):\n"
    "rank 0 writes the product, the other ranks build subtrees it hands them. As root, mpirun\n"
    "needs --allow-run-as-root. mpirun does not show the ranks its terminal: -w gives the\n"
    "chart's width (150 columns without it).\n";

// The long help separates the examples by blank lines; the short one lists the commands without a
// break.
std::string render_examples(bool long_help, std::string_view program) {
  std::string out = "Examples:\n";
  bool first = true;
  for (const auto& example : kExamples) {
    if (long_help) {
      if (!first) out += "\n";
      out += "    ";
      out += example.description;
      out += "\n";
    }
    // Every command starts with "vorn".
    out += "    $ ";
    out += program;
    // Keeps what follows the name, space included: for the program vorn-mpi, "vorn file.txt dir/"
    // becomes "vorn-mpi file.txt dir/".
    out += example.command.substr(std::string_view("vorn").size());
    out += "\n";
    first = false;
  }
  return out;
}

}  // namespace

void HelpFormatter::set_program(std::string_view name, bool mpi) {
  // Only a view is kept, so the characters behind the name must outlive every later make_help
  // call.
  program_ = name;
  mpi_ = mpi;
}

// Keyed by the option's address, which make_help looks up again, so the pointer must be the one
// the parser itself holds. A second call for the same option replaces its list.
void HelpFormatter::set_possible_values(const CLI::Option* option, std::vector<ValueHelp> values) {
  possible_values_[option] = std::move(values);
}

// Options are summed up as [OPTIONS], while each positional argument is named in the order the
// parser returns them.
std::string usage_line(const CLI::App& app) {
  std::string line = "Usage: " + app.get_name() + " [OPTIONS]";
  for (const auto* opt :
       app.get_options([](const CLI::Option* o) { return o->get_positional(); })) {
    line += " [" + opt->get_name() + "]...";
  }
  return line + "\n";
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string,
                                     CLI::AppFormatMode mode) const {
  // The parser passes All for the flag that asks for full help; this one choice selects the
  // layout, the help entry's wording and the form of the examples.
  const bool long_help = mode == CLI::AppFormatMode::All;
  const CLI::Option* help = app->get_help_ptr();
  const CLI::Option* help_all = app->get_help_all_ptr();
  const CLI::Option* version = app->get_version_ptr();

  std::vector<Entry> arguments;
  std::vector<Entry> options;
  for (const CLI::Option* opt : app->get_options()) {
    // Left out here and added by hand after the loop, so that -h and --help make one entry and the
    // list ends with help and version.
    if (opt == help || opt == help_all || opt == version) continue;
    Entry e;
    e.help = opt->get_description();
    if (!opt->get_default_str().empty())
      e.notes.push_back("[default: " + opt->get_default_str() + "]");
    // The address stays good while rendering: a map does not move its elements and this const
    // method does not change it.
    if (auto it = possible_values_.find(opt); it != possible_values_.end()) e.values = &it->second;
    if (opt->get_positional()) {
      e.left = positional_left(*opt);
      arguments.push_back(std::move(e));
      continue;
    }
    // The first long name is the one shown on the left; the rest become a note such as "[aliases:
    // --foo, --bar]".
    const auto& lnames = opt->get_lnames();
    e.left = option_left(*opt, lnames.empty() ? std::string() : lnames.front());
    if (lnames.size() > 1) {
      std::string aliases = "[aliases: ";
      for (std::size_t i = 1; i < lnames.size(); ++i)
        aliases += (i > 1 ? ", --" : "--") + lnames[i];
      e.notes.push_back(aliases + "]");
    }
    options.push_back(std::move(e));
  }
  if (help != nullptr || help_all != nullptr) {
    options.push_back(Entry{
        "  -h, --help",
        long_help ? "Print help (see a summary with '-h')" : "Print help (see more with '--help')",
        {},
        nullptr});
  }
  if (version != nullptr) options.push_back(Entry{"  -V, --version", "Print version", {}, nullptr});

  std::string body;
  if (long_help) {
    body = "Arguments:\n" + render_long(arguments) + "\nOptions:\n" + render_long(options);
  } else {
    // One alignment column for both lists, which the short help shows close together.
    std::size_t width = 0;
    // Both lists must be measured before either is rendered, which also meets render_short's
    // condition on the width.
    for (const auto* list : {&arguments, &options}) {
      for (const auto& e : *list) width = std::max(width, e.left.size());
    }
    body = "Arguments:\n" + render_short(arguments, width) + "\nOptions:\n" +
           render_short(options, width);
  }

  std::string out = app->get_description() + "\n\n" + usage_line(*app) + "\n" + body + "\n" +
                    render_examples(long_help, program_);
  if (mpi_) out += kMpiAbout;
  return out;
}

}  // namespace vorn::args
