// Command-line parsing.
//
// The parser is configured declaratively: names, value names, defaults, help texts,
// possible values and the relations between options. Option values are kept as the
// text the user typed and checked by the value types' own parsers, so a rejection
// carries their messages; once parsing succeeded they are converted a second time into
// the typed fields of Args, which cannot fail then. Defaults go through the same parsers.
//
// Flags take no value. The parser would accept "--flag=true" for any flag, so every
// flag name is declared with a value of its own, a NUL character, which no argument can
// contain: a flag given without a value records it, and a flag given any value is
// refused as an override. "--flag=" with nothing after it is refused before parsing.
//
// The parser reports everything by throwing; the exceptions end in parse_args, which
// turns them into a ParseExit: status 0 with the help or version text, status 2 with the
// message and the usage line for every rejection, whatever code the parser attaches.
#include "args.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>

#include "args/bytes_format_values.hpp"
#include "args/color_when.hpp"
#include "args/config_file.hpp"
#include "args/exclude_from.hpp"
#include "args/habits.hpp"
#include "args/help.hpp"
#include "args/size_threshold.hpp"

namespace vorn {
namespace {

constexpr std::string_view kAbout =
    "Summarize disk usage of the set of files, recursively for directories.";
constexpr std::string_view kVersion = "0.23.0";

// The option texts as typed, before conversion.
struct RawArgs {
  std::vector<std::string> files;
  std::vector<std::string> exclude;
  std::vector<std::string> exclude_from;
  std::string bytes_format;
  std::string quantity;
  std::string max_depth;
  std::string total_width;
  std::vector<std::string> column_width;
  std::string min_ratio;
  std::string threads;
  std::string color;
  std::string max_rows;
  std::string min_size;
};

std::string invalid_value(const std::string& value, std::string_view why) {
  std::string out = "invalid value '" + value + "': ";
  out += why;
  return out;
}

template <class E, std::size_t N>
std::optional<E> find_value(const std::array<PossibleValue<E>, N>& values, std::string_view text) {
  for (const auto& v : values) {
    if (text == v.name || text == v.hidden_alias) return v.value;
  }
  return std::nullopt;
}

template <class E, std::size_t N>
std::string_view name_of(const std::array<PossibleValue<E>, N>& values, E value) {
  for (const auto& v : values) {
    if (v.value == value) return v.name;
  }
  return {};
}

// Exact, case-sensitive names and hidden aliases; the refusal lists the names only.
template <class E, std::size_t N>
std::function<std::string(const std::string&)> enum_check(
    const std::array<PossibleValue<E>, N>& values) {
  return [&values](const std::string& text) -> std::string {
    if (find_value(values, text)) return {};
    std::string names;
    for (const auto& v : values) {
      if (!names.empty()) names += ", ";
      names += v.name;
    }
    return invalid_value(text, "possible values: " + names);
  };
}

template <class E, std::size_t N>
std::vector<args::ValueHelp> value_help(const std::array<PossibleValue<E>, N>& values) {
  std::vector<args::ValueHelp> out;
  for (const auto& v : values) out.push_back({v.name, v.help});
  return out;
}

template <class T>
std::function<std::string(const std::string&)> type_check() {
  return [](const std::string& text) -> std::string {
    auto parsed = T::parse(text);
    return parsed ? std::string() : invalid_value(text, parsed.error().message());
  };
}

std::string width_check(const std::string& text) {
  auto parsed = parse_u64(text);
  return parsed ? std::string() : invalid_value(text, message(parsed.error()));
}

std::string rows_check(const std::string& text) {
  auto parsed = parse_nonzero_u64(text);
  return parsed ? std::string()
                : invalid_value(text, std::string("Value is not a positive integer: ") +
                                          message(parsed.error()));
}

std::string size_check(const std::string& text) {
  auto parsed = parse_size_text(text);
  return parsed ? std::string() : invalid_value(text, parsed.error());
}

std::string path_check(const std::string& text) {
  return text.empty() ? invalid_value(text, "a path cannot be empty") : std::string();
}

// A flag: the NUL value on every name makes any explicit value an override.
CLI::Option* add_flag(CLI::App& app, const std::string& names, const std::string& help) {
  std::string declared;
  for (const auto& name : CLI::detail::split_names(names)) {
    if (!declared.empty()) declared += ",";
    declared += name + std::string("{\0}", 3);
  }
  return app.add_flag(declared, help)->disable_flag_override();
}

CLI::Option* add_value(CLI::App& app, const std::string& names, std::string& target,
                       std::string_view value_name, const std::string& help) {
  return app.add_option(names, target, help)
      ->option_text("<" + std::string(value_name) + ">")
      ->type_name(std::string(value_name));
}

// An option with one value per occurrence, given any number of times; a word after the
// value stays a path.
CLI::Option* add_repeated(CLI::App& app, const std::string& names, std::vector<std::string>& target,
                          std::string_view value_name, const std::string& help) {
  return app.add_option(names, target, help)
      ->option_text("<" + std::string(value_name) + ">")
      ->type_name(std::string(value_name))
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

struct Flags {
  CLI::Option* json_input;
  CLI::Option* json_output;
  CLI::Option* ncdu_input;
  CLI::Option* ncdu_output;
  CLI::Option* deduplicate_hardlinks;
  CLI::Option* one_file_system;
  CLI::Option* exclude_caches;
  CLI::Option* exclude_hidden;
  CLI::Option* top_down;
  CLI::Option* align_right;
  CLI::Option* no_sort;
  CLI::Option* silent_errors;
  CLI::Option* progress;
  CLI::Option* omit_json_shared_details;
  CLI::Option* omit_json_shared_summary;
  CLI::Option* html_output;
  // The limits whose defaults --html-output changes, and a document is drawn with only when given.
  CLI::Option* max_depth;
  CLI::Option* min_ratio;
  CLI::Option* no_config;
  CLI::Option* print_config;
  CLI::Option* mpi_stats;  // vorn-mpi only
};

// A picture can show far more than thirty rows, and the page draws only what can be seen.
constexpr std::string_view kPageMaxDepth = "inf";
constexpr std::string_view kPageMinRatio = "0.0001";

// Declares every argument, in the order of Args, which is also the order of the help.
Flags configure(CLI::App& app, args::HelpFormatter& help, RawArgs& raw, const Program& program) {
  app.description(std::string(kAbout));
  app.set_help_flag("-h", "Print help");
  app.set_help_all_flag("--help", "Print help");
  app.set_version_flag("-V,--version", std::string(program.name) + " " + std::string(kVersion),
                       "Print version");

  app.add_option("FILES", raw.files, "List of files and/or directories")->check(path_check);

  Flags f{};
  f.json_input = add_flag(app, "--json-input", "Read JSON data from stdin");
  f.json_output = add_flag(app, "--json-output", "Print JSON data instead of an ASCII chart");
  f.ncdu_input = add_flag(app, "--ncdu-input", "Read an ncdu JSON export from stdin");
  f.ncdu_output = add_flag(app, "--ncdu-output",
                           "Print the tree as an ncdu JSON export instead of an ASCII chart");
  auto* bytes_format =
      add_value(app, "-b,--bytes-format", raw.bytes_format, "BYTES_FORMAT",
                "How to display the numbers of bytes")
          ->check(enum_check(kBytesFormatValues))
          ->default_val(std::string(name_of(kBytesFormatValues, BytesFormat::MetricUnits)));
  help.set_possible_values(bytes_format, value_help(kBytesFormatValues));
  f.deduplicate_hardlinks =
      add_flag(app, "-H,--deduplicate-hardlinks,--detect-links,--dedupe-links",
               "Detect and subtract the sizes of hardlinks from their parent directory totals");
  f.one_file_system =
      add_flag(app, "-x,--one-file-system", "Skip directories on different filesystems");
  auto* exclude = add_repeated(app, "--exclude", raw.exclude, "PATTERN",
                               "Leave out entries whose path matches the shell wildcard pattern "
                               "(may be repeated)");
  auto* exclude_from = add_repeated(app, "-X,--exclude-from", raw.exclude_from, "FILE",
                                    "Leave out entries that match a pattern of the file, one per "
                                    "line");
  f.exclude_caches =
      add_flag(app, "--exclude-caches", "Leave out directories that hold a CACHEDIR.TAG cache tag");
  f.exclude_hidden =
      add_flag(app, "--exclude-hidden", "Leave out entries whose names begin with a dot");
  f.top_down = add_flag(app, "--top-down", "Print the tree top-down instead of bottom-up");
  f.align_right = add_flag(app, "--align-right", "Set the root of the bars to the right");
  auto* quantity = add_value(app, "-q,--quantity", raw.quantity, "QUANTITY",
                             "Aspect of the files/directories to be measured")
                       ->check(enum_check(kQuantityValues))
                       ->default_val(std::string(name_of(kQuantityValues, Quantity::BlockSize)));
  help.set_possible_values(quantity, value_help(kQuantityValues));
  auto* max_depth =
      add_value(app, "-d,--max-depth,--depth", raw.max_depth, "MAX_DEPTH",
                "Maximum depth to display the data. Could be either \"inf\" or a positive integer")
          ->check(type_check<Depth>())
          ->default_val(std::string("10"));
  auto* total_width = add_value(app, "-w,--total-width,--width", raw.total_width, "TOTAL_WIDTH",
                                "Width of the visualization")
                          ->check(width_check);
  auto* column_width =
      app.add_option("--column-width", raw.column_width,
                     "Maximum widths of the tree column and width of the bar column")
          ->option_text("<TREE_WIDTH> <BAR_WIDTH>")
          ->type_name("WIDTH")
          ->expected(2)
          // Exactly two values, so a path after them stays a path.
          ->allow_extra_args(false)
          ->check(width_check);
  total_width->excludes(column_width);
  auto* min_ratio = add_value(app, "-m,--min-ratio", raw.min_ratio, "MIN_RATIO",
                              "Minimal size proportion required to appear")
                        ->check(type_check<Fraction>())
                        ->default_val(std::string("0.01"));
  f.no_sort = add_flag(app, "--no-sort", "Do not sort the branches in the tree");
  f.silent_errors = add_flag(app, "-s,--silent-errors,--no-errors",
                             "Prevent filesystem error messages from appearing in stderr");
  f.progress =
      add_flag(app, "-p,--progress", "Report progress being made at the expense of performance");
  add_value(app, "--threads", raw.threads, "THREADS",
            "Set the maximum number of threads to spawn. Could be either \"auto\", \"max\", or a "
            "positive integer")
      ->check(type_check<Threads>())
      ->default_val(Threads{}.to_string());
  f.omit_json_shared_details = add_flag(app, "--omit-json-shared-details",
                                        "Do not output `.shared.details` in the JSON output");
  f.omit_json_shared_summary = add_flag(app, "--omit-json-shared-summary",
                                        "Do not output `.shared.summary` in the JSON output");
  f.html_output =
      add_flag(app, "--html-output",
               "Print a self-contained HTML page with a zoomable treemap instead of "
               "an ASCII chart (defaults: --max-depth=" +
                   std::string(kPageMaxDepth) + " --min-ratio=" + std::string(kPageMinRatio) + ")");
  f.html_output->excludes(f.json_output)->excludes(f.ncdu_output);
  f.max_depth = max_depth;
  f.min_ratio = min_ratio;

  // Everyday use: colour, a row limit and a size threshold, the config file.
  auto* color = add_value(app, "--color", raw.color, "WHEN",
                          "When to colour names (as ls does), bars and shares")
                    ->check(enum_check(kColorWhenValues))
                    ->default_val(std::string(name_of(kColorWhenValues, ColorWhen::Auto)));
  help.set_possible_values(color, value_help(kColorWhenValues));
  auto* max_rows = add_value(app, "-n,--max-rows", raw.max_rows, "N",
                             "Show at most N entries, the largest, the root among them")
                       ->check(rows_check);
  auto* min_size = add_value(app, "--min-size", raw.min_size, "SIZE",
                             "Hide entries smaller than SIZE (4096, 10M, 1.5G; a plain number "
                             "of blocks or items)")
                       ->check(size_check);
  f.no_config = add_flag(app, "--no-config", "Do not read default options from the config file");
  f.print_config = add_flag(app, "--print-config",
                            "Print which config file is read and the options it gives, then exit");
  f.mpi_stats = program.mpi ? add_flag(app, "--mpi-stats",
                                       "Write how the work was spread, one line per rank, on "
                                       "standard error")
                            : nullptr;

  f.json_input->excludes(quantity)->excludes(f.deduplicate_hardlinks)->excludes(f.one_file_system);
  // A document holds what was measured: nothing is left to leave out.
  for (auto* option : {exclude, exclude_from, f.exclude_caches, f.exclude_hidden}) {
    f.json_input->excludes(option);
  }
  // An export is read as a scan would be measured: nothing on disk is looked at, and the
  // export already holds what its scan left out.
  f.ncdu_input->excludes(f.json_input)->excludes(f.one_file_system);
  for (auto* option : {exclude, exclude_from, f.exclude_caches, f.exclude_hidden}) {
    f.ncdu_input->excludes(option);
  }
  // An export holds the whole tree in listing order, so what shapes a chart cannot apply;
  // and only a scan knows what an export writes of each entry.
  for (auto* option : {f.json_output, f.json_input, f.ncdu_input, max_depth, min_ratio, f.no_sort,
                       max_rows, min_size}) {
    f.ncdu_output->excludes(option);
  }
  for (auto* omit : {f.omit_json_shared_details, f.omit_json_shared_summary}) {
    omit->needs(f.json_output)->needs(f.deduplicate_hardlinks);
  }
  return f;
}

// Converts the checked texts; a failure here means a check let a bad value through.
std::variant<Args, std::string> convert(const RawArgs& raw, const Flags& f, Inputs& inputs,
                                        const ConfigFile& config) {
  Args args;
  args.files = raw.files;
  args.json_input = f.json_input->count() > 0;
  args.json_output = f.json_output->count() > 0;
  args.ncdu_input = f.ncdu_input->count() > 0;
  args.ncdu_output = f.ncdu_output->count() > 0;
  args.deduplicate_hardlinks = f.deduplicate_hardlinks->count() > 0;
  args.one_file_system = f.one_file_system->count() > 0;
  args.exclude = raw.exclude;
  for (const auto& file : raw.exclude_from) {
    auto patterns = read_exclude_file(file, inputs);
    if (!patterns) return "--exclude-from: " + patterns.error();
    args.exclude_from.insert(args.exclude_from.end(), patterns->begin(), patterns->end());
  }
  args.exclude_caches = f.exclude_caches->count() > 0;
  args.exclude_hidden = f.exclude_hidden->count() > 0;
  args.top_down = f.top_down->count() > 0;
  args.align_right = f.align_right->count() > 0;
  args.no_sort = f.no_sort->count() > 0;
  args.silent_errors = f.silent_errors->count() > 0;
  args.progress = f.progress->count() > 0;
  args.omit_json_shared_details = f.omit_json_shared_details->count() > 0;
  args.omit_json_shared_summary = f.omit_json_shared_summary->count() > 0;

  args.html_output = f.html_output->count() > 0;
  if (args.html_output) args.page_date = inputs.now();
  const bool page_limits = args.html_output && f.max_depth->count() == 0;
  const bool page_ratio = args.html_output && f.min_ratio->count() == 0;

  auto bytes_format = find_value(kBytesFormatValues, raw.bytes_format);
  auto quantity = find_value(kQuantityValues, raw.quantity);
  auto max_depth = Depth::parse(page_limits ? std::string(kPageMaxDepth) : raw.max_depth);
  auto min_ratio = Fraction::parse(page_ratio ? std::string(kPageMinRatio) : raw.min_ratio);
  auto threads = Threads::parse(raw.threads);
  if (!bytes_format || !quantity || !max_depth || !min_ratio || !threads) {
    return std::string("internal error: a checked option value did not convert");
  }
  args.bytes_format = *bytes_format;
  args.quantity = *quantity;
  args.max_depth = *max_depth;
  args.min_ratio = *min_ratio;
  args.threads = *threads;
  if (!raw.total_width.empty()) {
    auto width = parse_u64(raw.total_width);
    if (!width) return std::string("internal error: a checked width did not convert");
    args.total_width = static_cast<std::size_t>(*width);
  }
  if (!raw.column_width.empty()) {
    std::vector<std::size_t> widths;
    for (const auto& text : raw.column_width) {
      auto width = parse_u64(text);
      if (!width) return std::string("internal error: a checked width did not convert");
      widths.push_back(static_cast<std::size_t>(*width));
    }
    args.column_width = std::move(widths);
  }

  args.color = *find_value(kColorWhenValues, raw.color);
  if (args.color != ColorWhen::Never) {
    // NO_COLOR counts when it is set to anything but nothing (no-color.org).
    const auto no_color = inputs.environment("NO_COLOR");
    args.no_color_env = no_color && !no_color->empty();
    args.ls_colors = inputs.environment("LS_COLORS");
  }
  if (!raw.max_rows.empty()) args.max_rows = *parse_nonzero_u64(raw.max_rows);
  if (!raw.min_size.empty()) {
    auto size = size_threshold(*parse_size_text(raw.min_size), args.quantity, args.bytes_format);
    if (!size) return "--min-size: " + invalid_value(raw.min_size, size.error());
    args.min_size = *size;
  }
  args.max_depth_given = f.max_depth->count() > 0;
  args.min_ratio_given = f.min_ratio->count() > 0;
  if (config.found) args.config_file = config.path;
  args.mpi_stats = f.mpi_stats != nullptr && f.mpi_stats->count() > 0;
  return args;
}

// The words, last first as the parser reads them. The parser cannot tell "--name=" from
// "--name" and would take the next word as the value, so an explicitly empty value is passed
// on as a word of its own, and refused for a flag.
Expected<std::vector<std::string>, std::string> reversed_words(
    const CLI::App& app, const std::vector<std::string>& given) {
  std::vector<std::string> words;
  bool options_ended = false;
  for (std::string word : given) {
    if (word == "--") options_ended = true;
    if (!options_ended && word.size() > 3 && word.starts_with("--") && word.back() == '=' &&
        word.find('=') == word.size() - 1) {
      word.pop_back();
      const CLI::Option* opt = app.get_option_no_throw(word);
      if (opt != nullptr && opt->get_expected_max() == 0) {
        return unexpected(word + ": a flag takes no value");
      }
      words.push_back(std::move(word));
      words.emplace_back();
      continue;
    }
    words.push_back(std::move(word));
  }
  std::reverse(words.begin(), words.end());
  return words;
}

// The option a rejected command line names that users of other tools type by habit, with
// the hint for it: the first word that is no option here, or a short option in a cluster.
std::optional<std::string_view> hint_for(const CLI::App& app,
                                         const std::vector<std::string>& words) {
  std::size_t values = 0;  // words that are the values of the option before them
  for (const std::string& word : words) {
    if (word == "--") break;
    if (values > 0) {
      --values;
      continue;
    }
    if (word.size() < 2 || word[0] != '-') continue;
    if (word[1] == '-') {
      const std::string name = word.substr(0, word.find('='));
      const CLI::Option* opt = app.get_option_no_throw(name);
      if (opt == nullptr) {
        if (auto hint = args::habit_hint(name)) return hint;
        continue;
      }
      if (name.size() == word.size()) values = static_cast<std::size_t>(opt->get_expected_min());
      continue;
    }
    // A cluster of short options: flags, then perhaps one that takes the rest as its value.
    for (std::size_t i = 1; i < word.size(); ++i) {
      const std::string name = std::string("-") + word[i];
      const CLI::Option* opt = app.get_option_no_throw(name);
      if (opt == nullptr) {
        if (auto hint = args::habit_hint(name)) return hint;
        break;
      }
      if (opt->get_expected_max() > 0) {
        if (i + 1 == word.size()) values = static_cast<std::size_t>(opt->get_expected_min());
        break;
      }
    }
  }
  return std::nullopt;
}

ParseExit rejection(const CLI::App& app, const std::string& what,
                    std::optional<std::string_view> hint = std::nullopt) {
  std::string err = "error: " + what + "\n";
  if (hint) err += "  tip: " + std::string(*hint) + "\n";
  return ParseExit{2, "",
                   err + "\n" + args::usage_line(app) + "\nFor more information, try '--help'.\n"};
}

// One configured parser, for one list of words; parsed at most once.
struct Parser {
  CLI::App app;
  std::shared_ptr<args::HelpFormatter> formatter = std::make_shared<args::HelpFormatter>();
  RawArgs raw;
  Flags flags;

  explicit Parser(const Program& program) : app("", std::string(program.name)) {
    flags = configure(app, *formatter, raw, program);
    formatter->set_program(program.name, program.mpi);
    app.formatter(formatter);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Nothing when the words parse; help, version or the rejection otherwise.
  std::optional<ParseExit> parse(const std::vector<std::string>& words) {
    auto reversed = reversed_words(app, words);
    if (!reversed) return rejection(app, reversed.error());
    try {
      app.parse(std::move(*reversed));
    } catch (const CLI::CallForHelp&) {
      return ParseExit{0, app.help(), ""};
    } catch (const CLI::CallForAllHelp&) {
      return ParseExit{0, app.help("", CLI::AppFormatMode::All), ""};
    } catch (const CLI::CallForVersion& e) {
      return ParseExit{0, std::string(e.what()) + "\n", ""};
    } catch (const CLI::ParseError& e) {
      return rejection(app, e.what(), hint_for(app, words));
    }
    return std::nullopt;
  }

  // The options the words set, positional paths aside.
  std::vector<const CLI::Option*> given() const {
    std::vector<const CLI::Option*> out;
    for (const CLI::Option* opt : app.get_options()) {
      if (!opt->get_positional() && opt->count() > 0) out.push_back(opt);
    }
    return out;
  }
};

bool same_option(const CLI::Option* a, const CLI::Option* b) {
  return a->get_name() == b->get_name();
}

// Whether an option of one parser conflicts with an option of another (both ways, by name).
bool conflicts(const CLI::Option* a, const CLI::Option* b) {
  for (const CLI::Option* x : a->get_excludes()) {
    if (same_option(x, b)) return true;
  }
  for (const CLI::Option* x : b->get_excludes()) {
    if (same_option(x, a)) return true;
  }
  return false;
}

// Options that take a value once: the command line's replaces the file's.
bool single_valued(const CLI::Option* opt) {
  return opt->get_expected_max() > 0 &&
         opt->get_multi_option_policy() != CLI::MultiOptionPolicy::TakeAll;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& word : words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// --print-config: which file gives the defaults, and the options it holds.
std::string config_report(const ConfigFile& config, bool skipped) {
  if (skipped) return "No config file is read: --no-config\n";
  if (config.path.empty()) {
    return "No config file is read: neither VORN_CONFIG, XDG_CONFIG_HOME nor HOME is set\n";
  }
  if (!config.found) return "No config file is read: " + config.path + " does not exist\n";
  std::string out = "Defaults are read from " + config.path + "\n";
  for (const auto& line : config.lines) out += joined(line.words) + "\n";
  return out;
}

// The words of the file's lines that apply under `command_line`: every line must parse alone
// to exactly one option; a line whose option the command line gives (for an option taking
// one value) or conflicts with is left out, the command line winning. Flags and repeated
// options add up.
Expected<std::vector<const ConfigLine*>, ParseExit> applying_lines(const Program& program,
                                                                   const ConfigFile& config,
                                                                   const Parser& command_line) {
  std::vector<const ConfigLine*> kept;
  std::vector<std::pair<std::string, std::size_t>> set;  // single-valued options, first line
  const auto bad = [&](const ConfigLine& line, const std::string& what,
                       std::optional<std::string_view> hint = std::nullopt) {
    return unexpected(rejection(
        command_line.app, config.path + ":" + std::to_string(line.number) + ": " + what, hint));
  };
  const auto cli_given = command_line.given();
  for (const ConfigLine& line : config.lines) {
    Parser alone(program);
    if (auto exit = alone.parse(line.words)) {
      if (exit->status == 0) return bad(line, "help and version are not defaults");
      // The parser's message without its own "error: " and usage.
      std::string what = exit->err.substr(std::string_view("error: ").size());
      what = what.substr(0, what.find('\n'));
      return bad(line, what, hint_for(alone.app, line.words));
    }
    const auto given = alone.given();
    if (!alone.raw.files.empty()) return bad(line, "a path is not a default: one option per line");
    if (given.size() != 1) return bad(line, "one option per line");
    const CLI::Option* opt = given.front();
    if (opt == alone.flags.no_config || opt == alone.flags.print_config) {
      return bad(line, opt->get_name() + " is not a default");
    }
    if (single_valued(opt)) {
      for (const auto& [name, first] : set) {
        if (name == opt->get_name()) {
          return bad(line, name + " is given on line " + std::to_string(first) + " already");
        }
      }
      set.emplace_back(opt->get_name(), line.number);
    }
    bool overridden = false;
    for (const CLI::Option* cli : cli_given) {
      overridden =
          overridden || (single_valued(opt) && same_option(opt, cli)) || conflicts(opt, cli);
    }
    if (!overridden) kept.push_back(&line);
  }
  return kept;
}

}  // namespace

std::variant<Args, ParseExit> parse_args(int argc, const char* const* argv) {
  SystemInputs inputs;
  return parse_args(argc, argv, inputs);
}

std::variant<Args, ParseExit> parse_args(int argc, const char* const* argv, Inputs& inputs) {
  return parse_args(argc, argv, inputs, Program{});
}

std::variant<Args, ParseExit> parse_args(int argc, const char* const* argv, Inputs& inputs,
                                         const Program& program) {
  try {
    // An empty argv (possible with execve) has no program name to skip.
    const std::vector<std::string> words(argv + std::min(argc, 1), argv + std::max(argc, 0));
    Parser command_line(program);
    const auto rejected = command_line.parse(words);
    if (rejected && rejected->status != 0) return *rejected;

    // The file is looked for even for the help, which names it; --no-config skips it.
    const bool skipped = command_line.flags.no_config->count() > 0 ||
                         std::find(words.begin(), std::find(words.begin(), words.end(), "--"),
                                   "--no-config") != std::find(words.begin(), words.end(), "--");
    ConfigFile config;
    if (!skipped) {
      auto read = read_config_file(inputs);
      if (!read) {
        if (rejected) return *rejected;
        return rejection(command_line.app, read.error());
      }
      config = std::move(*read);
    }
    if (rejected) {
      ParseExit help = *rejected;
      if (config.found && help.out.starts_with(kAbout)) {
        help.out += "\nDefaults are read from " + config.path + " (see --print-config)\n";
      }
      return help;
    }
    if (command_line.flags.print_config->count() > 0) {
      return ParseExit{0, config_report(config, skipped), ""};
    }

    auto lines = applying_lines(program, config, command_line);
    if (!lines) return lines.error();
    // The file's options come first, so that the command line's words read as they would
    // alone; the first line that makes the whole fail is the one named.
    std::vector<std::string> merged;
    for (const ConfigLine* line : *lines)
      merged.insert(merged.end(), line->words.begin(), line->words.end());
    merged.insert(merged.end(), words.begin(), words.end());
    Parser parser(program);
    if (auto failed = parser.parse(merged)) {
      std::vector<std::string> prefix;
      for (const ConfigLine* line : *lines) {
        prefix.insert(prefix.end(), line->words.begin(), line->words.end());
        std::vector<std::string> partial = prefix;
        partial.insert(partial.end(), words.begin(), words.end());
        Parser attempt(program);
        if (auto exit = attempt.parse(partial)) {
          std::string what = exit->err.substr(std::string_view("error: ").size());
          what = what.substr(0, what.find('\n'));
          return rejection(parser.app,
                           config.path + ":" + std::to_string(line->number) + ": " + what);
        }
      }
      return *failed;
    }
    auto converted = convert(parser.raw, parser.flags, inputs, config);
    if (auto* error = std::get_if<std::string>(&converted)) return rejection(parser.app, *error);
    return std::get<Args>(std::move(converted));
  } catch (const std::exception& e) {
    return ParseExit{2, "", std::string("error: ") + e.what() + "\n"};
  }
}

}  // namespace vorn
