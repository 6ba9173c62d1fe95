#pragma once
// Args: the parsed command line. Field names equal the option identifiers.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "args/color_when.hpp"
#include "args/depth.hpp"
#include "args/fraction.hpp"
#include "args/inputs.hpp"
#include "args/quantity.hpp"
#include "args/threads.hpp"
#include "util/bytes_format.hpp"
#include "visualizer/settings.hpp"

namespace vorn {

struct Args {
  std::vector<std::string> files;
  bool json_input = false;
  bool json_output = false;
  bool ncdu_input = false;
  bool ncdu_output = false;
  // --html-output: the page instead of the chart, with limits of its own by default, and the
  // time the run started, which the page gives (asked only for a page).
  bool html_output = false;
  Timestamp page_date;
  BytesFormat bytes_format = BytesFormat::MetricUnits;
  bool deduplicate_hardlinks = false;
  bool one_file_system = false;
  // Patterns of --exclude, in the order given.
  std::vector<std::string> exclude;
  // The patterns read from the files of --exclude-from, in the order given.
  std::vector<std::string> exclude_from;
  bool exclude_caches = false;
  bool exclude_hidden = false;
  bool top_down = false;
  bool align_right = false;
  Quantity quantity = Quantity::BlockSize;
  Depth max_depth = Depth::finite(10);
  std::optional<std::size_t> total_width;
  std::optional<std::vector<std::size_t>> column_width;
  Fraction min_ratio = *Fraction::parse("0.01");
  bool no_sort = false;
  bool silent_errors = false;
  bool progress = false;
  Threads threads;
  bool omit_json_shared_details = false;
  bool omit_json_shared_summary = false;

  // --color, and what the environment says of colour (read while parsing): NO_COLOR set to
  // something, and LS_COLORS as it is (nothing when unset). Neither is read with "never".
  ColorWhen color = ColorWhen::Auto;
  bool no_color_env = false;
  std::optional<std::string> ls_colors;
  // -n/--max-rows: at most this many rows; nothing for no limit.
  std::optional<std::uint64_t> max_rows;
  // --min-size in the quantity's unit (bytes, blocks or items); 0 hides nothing.
  std::uint64_t min_size = 0;
  // Whether --max-depth and --min-ratio were given, on the command line or in the config file:
  // a document is drawn as stored unless they are.
  bool max_depth_given = false;
  bool min_ratio_given = false;
  // The config file whose defaults were read, if any.
  std::optional<std::string> config_file;
  // vorn-mpi's --mpi-stats.
  bool mpi_stats = false;

  // Width settings from --total-width / --column-width, else the terminal's width (150 without
  // one).
  ColumnWidthDistribution column_width_distribution() const;
};

// What the process does when parsing did not produce Args: print and exit.
struct ParseExit {
  int status;       // 0 after help or version, 2 for a rejected command line
  std::string out;  // text for standard output (help, version)
  std::string err;  // text for standard error (the parser's message and usage)
};

// The program that parses: the name its help, usage and version give, and whether it is
// vorn-mpi, which has an option of its own.
struct Program {
  std::string_view name = "vorn";
  bool mpi = false;
};

// Parses the process arguments (argv[0] is the program path) over the defaults of the config
// file (args/config_file.hpp); what option values need from outside the command line (files,
// the environment, the clock, the user database) is asked of `inputs`, and of the running
// system in the first form.
std::variant<Args, ParseExit> parse_args(int argc, const char* const* argv);
std::variant<Args, ParseExit> parse_args(int argc, const char* const* argv, Inputs& inputs);
std::variant<Args, ParseExit> parse_args(int argc, const char* const* argv, Inputs& inputs,
                                         const Program& program);

}  // namespace vorn
