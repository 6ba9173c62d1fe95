// The manual page and the shell completions are written by hand, so they drift
// from the parser unless something compares them. These tests take the option
// list from the built binary's long help, whose option lines begin with the
// names ("  -d, --max-depth <MAX_DEPTH>", or "  -d,--max-depth,--depth MAX_DEPTH"
// in CLI11's default layout) and may list aliases below ("[aliases: --depth]").
// Every document must name every option, and none may name an option the parser
// lacks. A binary whose help lists no option is checked against a fixed list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The parser's options, for a binary whose help lists none.
// clang-format off
const std::set<std::string> kKnownLongOptions = {
    "json-input", "json-output", "ncdu-input", "ncdu-output", "bytes-format", "deduplicate-hardlinks", "detect-links",
    "dedupe-links", "one-file-system", "exclude", "exclude-from", "exclude-caches",
    "exclude-hidden", "top-down", "align-right", "quantity", "max-depth",
    "depth", "total-width", "width", "column-width", "min-ratio", "no-sort", "silent-errors",
    "no-errors", "progress", "threads", "omit-json-shared-details", "omit-json-shared-summary",
    "html-output", "color", "max-rows", "min-size", "no-config", "print-config", "help", "version"};
// clang-format on
const std::set<std::string> kKnownShortOptions = {"b", "H", "x", "X", "q", "d", "w",
                                                  "m", "s", "p", "n", "h", "V"};

// The visible possible values of the enumerated options and the keywords of the others.
const std::vector<std::string> kValues = {
    "plain",      "metric", "binary", "apparent-size", "block-size", "block-count",
    "item-count", "auto",   "max",    "inf",           "always",     "never"};
// Accepted, but never offered: completing them would advertise them.
const std::vector<std::string> kHiddenValues = {"len",  "blksize", "inodes", "1000",
                                                "1024", "tty",     "yes"};

// How each document writes an option name: the text before a long and a short name.
struct Document {
  const char* path;
  const char* long_prefix;
  const char* short_prefix;
};
const Document kManual = {"doc/vorn.1", "Fl -", "Fl "};
const Document kBash = {"completions/vorn.bash", "--", "-"};
const Document kZsh = {"completions/_vorn", "--", "-"};
const Document kFish = {"completions/vorn.fish", "-l ", "-s "};
const std::vector<Document> kCompletions = {kBash, kZsh, kFish};

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::string read_file(const std::string& relative) {
  std::ifstream in(std::string(VORN_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string run_capturing_stdout(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

struct Options {
  std::set<std::string> long_names;
  std::set<std::string> short_names;
};

// Adds the option written at `text[at]` ("-x" or "--name"), if one is there.
void add_option_at(const std::string& text, std::size_t at, Options& options) {
  const bool is_long = text.compare(at, 2, "--") == 0;
  const auto begin = at + (is_long ? 2 : 1);
  auto end = begin;
  while (end < text.size() && is_name_char(text[end]) && (is_long || end == begin)) ++end;
  if (end == begin || (!is_long && end < text.size() && is_name_char(text[end]))) return;
  (is_long ? options.long_names : options.short_names).insert(text.substr(begin, end - begin));
}

// Adds every option in `text` that starts it or follows a blank or a comma.
void add_options_in(const std::string& text, Options& options) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const bool starts_word = at == 0 || text[at - 1] == ' ' || text[at - 1] == ',';
    if (starts_word && text[at] == '-') add_option_at(text, at, options);
  }
}

// Reads the names off the help. An option line starts with its names, separated by
// commas and blanks ("  -d,--max-depth,--depth MAX_DEPTH=10" or "  -d, --max-depth
// <MAX_DEPTH>"), and ends them with two blanks or the line; a description may add
// more names in brackets ("[aliases: --depth]").
Options options_in_help(const std::string& help) {
  Options options;
  std::istringstream lines(help);
  std::string line;
  while (std::getline(lines, line)) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    if (line[start] == '-' && start + 1 < line.size() && line[start + 1] != ' ') {
      add_options_in(line.substr(start, line.find("  ", start) - start), options);
    }
    if (const auto aliases = line.find("[aliases: "); aliases != std::string::npos) {
      add_options_in(line.substr(aliases + 1, line.find(']', aliases) - aliases - 1), options);
    }
  }
  return options;
}

// The options to document: the parser's, as its help shows them.
const Options& parser_options() {
  static const Options options = [] {
    Options from_help = options_in_help(
        run_capturing_stdout(std::string("'") + VORN_BINARY + "' --help 2>/dev/null"));
    if (from_help.long_names.empty()) return Options{kKnownLongOptions, kKnownShortOptions};
    return from_help;
  }();
  return options;
}

// Whether `text` holds `word` with no name character on either side.
bool contains_word(const std::string& text, const std::string& word) {
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool free_before = at == 0 || !is_name_char(text[at - 1]);
    const auto after = at + word.size();
    const bool free_after = after == text.size() || !is_name_char(text[after]);
    if (free_before && free_after) return true;
  }
  return false;
}

// Every long option name the document writes with its long prefix.
std::set<std::string> long_options_named_in(const std::string& text, const std::string& prefix) {
  std::set<std::string> names;
  for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    if (at > 0 && is_name_char(text[at - 1])) continue;
    auto begin = at + prefix.size();
    if (begin >= text.size() || text[begin] < 'a' || text[begin] > 'z') continue;
    auto end = begin;
    while (end < text.size() && is_name_char(text[end])) ++end;
    names.insert(text.substr(begin, end - begin));
  }
  return names;
}

TEST(Docs, HelpParsingReadsEveryNameOfEitherHelpLayout) {
  const std::set<std::string> long_names = {
      "help",     "deduplicate-hardlinks", "detect-links", "dedupe-links",
      "quantity", "column-width",          "threads",      "max-depth",
      "depth"};
  const std::set<std::string> short_names = {"h", "H", "q", "d"};
  const auto one_line_each = options_in_help(
      "Usage: vorn [OPTIONS] [FILES...]\n"
      "Options:\n"
      "  -h,--help                   Print this help message and exit\n"
      "  -H,--deduplicate-hardlinks,--detect-links,--dedupe-links\n"
      "                              Detect and subtract -x from --y\n"
      "  -q,--quantity QUANTITY:{apparent-size,block-size}=block-size\n"
      "  --column-width TREE_WIDTH BAR_WIDTH x 2\n"
      "  --threads=THREADS           Set the maximum number of threads, see --z\n"
      "  -d,--max-depth,--depth MAX_DEPTH=10\n"
      "Examples:\n"
      "    $ vorn --quantity=apparent-size\n");
  EXPECT_EQ(one_line_each.long_names, long_names);
  EXPECT_EQ(one_line_each.short_names, short_names);
  const auto aliases_below = options_in_help(
      "Options:\n"
      "  -H, --deduplicate-hardlinks\n"
      "          Detect and subtract the sizes of hardlinks, unlike -x or --y\n"
      "\n"
      "          [aliases: --detect-links, --dedupe-links]\n"
      "  -q, --quantity <QUANTITY>\n"
      "          Possible values:\n"
      "          - apparent-size: Measure apparent sizes\n"
      "      --column-width <TREE_WIDTH> <BAR_WIDTH>\n"
      "      --threads <THREADS>\n"
      "  -d, --max-depth <MAX_DEPTH>\n"
      "          [default: 10] [aliases: --depth]\n"
      "  -h, --help\n"
      "          Print help (see a summary with '-h')\n"
      "    $ vorn --min-ratio=0 --max-depth=inf --json-output | jq\n");
  EXPECT_EQ(aliases_below.long_names, long_names);
  EXPECT_EQ(aliases_below.short_names, short_names);
}

TEST(Docs, EveryDocumentNamesEveryOption) {
  const auto& options = parser_options();
  std::vector<Document> documents = kCompletions;
  documents.push_back(kManual);
  for (const auto& doc : documents) {
    const auto text = read_file(doc.path);
    ASSERT_FALSE(text.empty()) << doc.path << " is missing or empty";
    for (const auto& name : options.long_names) {
      EXPECT_TRUE(contains_word(text, doc.long_prefix + name)) << doc.path << " lacks --" << name;
    }
    for (const auto& name : options.short_names) {
      EXPECT_TRUE(contains_word(text, doc.short_prefix + name)) << doc.path << " lacks -" << name;
    }
  }
}

TEST(Docs, DocumentsNameNoOptionTheParserLacks) {
  const auto& options = parser_options();
  std::vector<Document> documents = kCompletions;
  documents.push_back(kManual);
  for (const auto& doc : documents) {
    for (const auto& name : long_options_named_in(read_file(doc.path), doc.long_prefix)) {
      EXPECT_TRUE(options.long_names.count(name)) << doc.path << " names unknown --" << name;
    }
  }
}

TEST(Docs, EveryDocumentNamesEveryVisibleValue) {
  std::vector<Document> documents = kCompletions;
  documents.push_back(kManual);
  for (const auto& doc : documents) {
    const auto text = read_file(doc.path);
    for (const auto& value : kValues) {
      EXPECT_TRUE(contains_word(text, value)) << doc.path << " lacks the value " << value;
    }
  }
}

TEST(Docs, CompletionsOfferNoHiddenAlias) {
  for (const auto& doc : kCompletions) {
    const auto text = read_file(doc.path);
    for (const auto& value : kHiddenValues) {
      EXPECT_FALSE(contains_word(text, value)) << doc.path << " offers the hidden alias " << value;
    }
  }
}

TEST(Docs, ManualsRenderWithoutWarnings) {
  if (std::system("command -v mandoc >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "mandoc is not installed";
  for (const char* page : {kManual.path, "doc/vorn-mpi.1"}) {
    const auto report = run_capturing_stdout(std::string("mandoc -T lint -W warning '") +
                                             VORN_SOURCE_DIR + "/" + page + "' 2>&1");
    EXPECT_EQ(report, "") << page;
  }
}

}  // namespace
