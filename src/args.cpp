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
#include "args/exclude_from.hpp"
#include "args/help.hpp"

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
  // The limits whose defaults --html-output changes.
  CLI::Option* max_depth;
  CLI::Option* min_ratio;
};

// A picture can show far more than thirty rows, and the page draws only what can be seen.
constexpr std::string_view kPageMaxDepth = "inf";
constexpr std::string_view kPageMinRatio = "0.0001";

// Declares every argument, in the order of Args, which is also the order of the help.
Flags configure(CLI::App& app, args::HelpFormatter& help, RawArgs& raw) {
  app.description(std::string(kAbout));
  app.set_help_flag("-h", "Print help");
  app.set_help_all_flag("--help", "Print help");
  app.set_version_flag("-V,--version", "vorn " + std::string(kVersion), "Print version");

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
  for (auto* option :
       {f.json_output, f.json_input, f.ncdu_input, max_depth, min_ratio, f.no_sort}) {
    f.ncdu_output->excludes(option);
  }
  for (auto* omit : {f.omit_json_shared_details, f.omit_json_shared_summary}) {
    omit->needs(f.json_output)->needs(f.deduplicate_hardlinks);
  }
  return f;
}

ParseExit rejection(const CLI::App& app, const std::string& what) {
  return ParseExit{2, "",
                   "error: " + what + "\n\n" + args::usage_line(app) +
                       "\nFor more information, try '--help'.\n"};
}

// Converts the checked texts; a failure here means a check let a bad value through.
std::variant<Args, std::string> convert(const RawArgs& raw, const Flags& f, Inputs& inputs) {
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
  return args;
}

// The arguments after the program name, last first as the parser reads them. The parser
// cannot tell "--name=" from "--name" and would take the next word as the value, so an
// explicitly empty value is passed on as a word of its own, and refused for a flag.
Expected<std::vector<std::string>, std::string> reversed_words(const CLI::App& app, int argc,
                                                               const char* const* argv) {
  std::vector<std::string> words;
  bool options_ended = false;
  // An empty argv (possible with execve) has no program name to skip.
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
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

}  // namespace

std::variant<Args, ParseExit> parse_args(int argc, const char* const* argv) {
  SystemInputs inputs;
  return parse_args(argc, argv, inputs);
}

std::variant<Args, ParseExit> parse_args(int argc, const char* const* argv, Inputs& inputs) {
  try {
    CLI::App app{"", "vorn"};
    auto formatter = std::make_shared<args::HelpFormatter>();
    RawArgs raw;
    const Flags flags = configure(app, *formatter, raw);
    app.formatter(formatter);
    auto words = reversed_words(app, argc, argv);
    if (!words) return rejection(app, words.error());
    try {
      app.parse(std::move(*words));
    } catch (const CLI::CallForHelp&) {
      return ParseExit{0, app.help(), ""};
    } catch (const CLI::CallForAllHelp&) {
      return ParseExit{0, app.help("", CLI::AppFormatMode::All), ""};
    } catch (const CLI::CallForVersion& e) {
      return ParseExit{0, std::string(e.what()) + "\n", ""};
    } catch (const CLI::ParseError& e) {
      return rejection(app, e.what());
    }
    auto converted = convert(raw, flags, inputs);
    if (auto* error = std::get_if<std::string>(&converted)) return rejection(app, *error);
    return std::get<Args>(std::move(converted));
  } catch (const std::exception& e) {
    return ParseExit{2, "", std::string("error: ") + e.what() + "\n"};
  }
}

}  // namespace vorn
