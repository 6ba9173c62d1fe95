// The manual page and the shell completions are written by hand, so they drift
// from the parser unless something compares them. These tests take the option
// list from the built binary's long help (one line per option, names joined by
// commas: "  -d,--max-depth,--depth MAX_DEPTH=10") and check that every document
// names every option, and that the completions offer no option the parser lacks.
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
const std::set<std::string> kKnownLongOptions = {"json-input",
                                                 "json-output",
                                                 "bytes-format",
                                                 "deduplicate-hardlinks",
                                                 "detect-links",
                                                 "dedupe-links",
                                                 "one-file-system",
                                                 "top-down",
                                                 "align-right",
                                                 "quantity",
                                                 "max-depth",
                                                 "depth",
                                                 "total-width",
                                                 "width",
                                                 "column-width",
                                                 "min-ratio",
                                                 "no-sort",
                                                 "silent-errors",
                                                 "no-errors",
                                                 "progress",
                                                 "threads",
                                                 "omit-json-shared-details",
                                                 "omit-json-shared-summary",
                                                 "help",
                                                 "version"};
const std::set<std::string> kKnownShortOptions = {"b", "H", "x", "q", "d", "w",
                                                  "m", "s", "p", "h", "V"};

// The visible possible values of the enumerated options and the keywords of the others.
const std::vector<std::string> kValues = {"plain",         "metric",     "binary",
                                          "apparent-size", "block-size", "block-count",
                                          "auto",          "max",        "inf"};
// Accepted, but never offered: completing them would advertise them.
const std::vector<std::string> kHiddenValues = {"len", "blksize", "1000", "1024"};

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

// Reads the names off the option lines of the help: lines whose first non-blank
// character is '-', up to the first blank, split at commas.
Options options_in_help(const std::string& help) {
  Options options;
  std::istringstream lines(help);
  std::string line;
  while (std::getline(lines, line)) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string::npos || line[start] != '-') continue;
    const auto end = line.find_first_of(" \t", start);
    std::istringstream names(line.substr(start, end - start));
    std::string name;
    while (std::getline(names, name, ',')) {
      const bool is_long = name.rfind("--", 0) == 0;
      std::size_t i = is_long ? 2 : 1;
      std::size_t stop = i;
      while (stop < name.size() && is_name_char(name[stop])) ++stop;
      if (stop == i) continue;
      (is_long ? options.long_names : options.short_names).insert(name.substr(i, stop - i));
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

TEST(Docs, HelpParsingReadsEveryNameOfAnOptionLine) {
  const auto options = options_in_help(
      "Usage: vorn [OPTIONS] [FILES...]\n"
      "Options:\n"
      "  -h,--help                   Print this help message and exit\n"
      "  -H,--deduplicate-hardlinks,--detect-links,--dedupe-links\n"
      "                              Detect and subtract\n"
      "  -q,--quantity QUANTITY=block-size\n"
      "  --column-width TREE_WIDTH BAR_WIDTH x 2\n"
      "  --threads=THREADS           Set the maximum number of threads\n"
      "Examples:\n"
      "    $ vorn --quantity=apparent-size\n");
  EXPECT_EQ(options.long_names,
            (std::set<std::string>{"help", "deduplicate-hardlinks", "detect-links", "dedupe-links",
                                   "quantity", "column-width", "threads"}));
  EXPECT_EQ(options.short_names, (std::set<std::string>{"h", "H", "q"}));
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

TEST(Docs, ManualRendersWithoutWarnings) {
  if (std::system("command -v mandoc >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "mandoc is not installed";
  const auto report = run_capturing_stdout(std::string("mandoc -T lint -W warning '") +
                                           VORN_SOURCE_DIR + "/" + kManual.path + "' 2>&1");
  EXPECT_EQ(report, "");
}

}  // namespace
