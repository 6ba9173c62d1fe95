/*
 * Compares the pattern matcher with the C library's fnmatch, on chosen cases and on random
 * patterns and texts. Whole paths are then matched in three ways: in one go, from a directory's
 * states plus a name, and from the parent's states through a subdirectory. All three must give the
 * answer that fnmatch gives over the parts of the path. These comparisons are skipped where the
 * UTF-8 locale cannot be had. The last test needs no locale, as it only asks which patterns need a
 * path.
 */
#include "exclusion/glob.hpp"

#include <fnmatch.h>
#include <gtest/gtest.h>
#include <locale.h>

#include <random>
#include <string>
#include <vector>

#include "exclusion/path_patterns.hpp"

namespace vorn::exclusion {
namespace {

// fnmatch(3) in a UTF-8 locale, on this thread only: the yardstick the patterns follow.
class Fnmatch {
 public:
  Fnmatch() : locale_(::newlocale(LC_ALL_MASK, "C.UTF-8", nullptr)) {
    if (locale_ != nullptr) previous_ = ::uselocale(locale_);
  }
  ~Fnmatch() {
    // If no locale was made, nothing was switched. Otherwise the thread goes back to its previous
    // locale first, because freeing one still in use is undefined.
    if (locale_ == nullptr) return;
    ::uselocale(previous_);
    ::freelocale(locale_);
  }
  bool available() const { return locale_ != nullptr; }
  // Static, yet it reads the calling thread's locale, so an Fnmatch object must be alive on that
  // thread. With flags of 0, `*` and `?` also match a slash and a leading dot.
  static bool matches(const std::string& pattern, const std::string& text) {
    return ::fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
  }
  // As du tests a path: whole, then every part after a `/` not followed by another.
  static bool matches_path(const std::string& pattern, const std::string& path) {
    if (matches(pattern, path)) return true;
    // The bound keeps path[p + 1] in range and means that a trailing slash starts no part. "a//b"
    // is tried whole and then as "b".
    for (std::size_t p = 0; p + 1 < path.size(); ++p) {
      if (path[p] == '/' && path[p + 1] != '/' && matches(pattern, path.substr(p + 1))) {
        return true;
      }
    }
    return false;
  }

 private:
  locale_t locale_;
  locale_t previous_ = nullptr;
};

// Joins 0 to max_pieces pieces, so the result may be empty, and its length in bytes can exceed
// max_pieces.
std::string random_text(std::mt19937& random, const std::vector<std::string>& pieces,
                        std::size_t max_pieces) {
  std::string out;
  const std::size_t n = random() % (max_pieces + 1);
  for (std::size_t i = 0; i < n; ++i) out += pieces[random() % pieces.size()];
  return out;
}

// The star is listed twice to be drawn more often. Whole brackets such as "[a-c]" make valid sets
// common, while lone "[" and "]" give unfinished ones. "[:alpha:]" is a class only when it falls
// inside another pair of brackets.
const std::vector<std::string> kPatternPieces = {
    "a", "b",  "/", ".", "*",     "*",    "?",         "[",         "]",         "!",     "^",
    "-", "\\", "é", "1", "[a-c]", "[!a]", "[:alpha:]", "[:digit:]", "[:punct:]", "[=a=]", "[.b.]"};
const std::vector<std::string> kTextPieces = {"a", "b", "c", "/", ".",  "é", "1",
                                              "-", "]", "[", "!", "\\", "ß", " "};

TEST(Glob, AgreesWithFnmatchOnCasesAUserTypes) {
  const Fnmatch fnmatch;
  if (!fnmatch.available()) GTEST_SKIP() << "no C.UTF-8 locale";
  // Only inputs are listed; the expected answer comes from fnmatch at run time.
  const std::pair<const char*, const char*> cases[] = {
      {"*.o", "main.o"},
      {"*.o", "dir/main.o"},
      {"*.o", "main.oo"},
      {"?.o", "é.o"},
      {"?.o", "ab.o"},
      {"*", ".hidden"},
      {"a*b", "a/x/b"},
      {"a?b", "a/b"},
      {"[!e].o", "é.o"},
      {"[[:alpha:]].o", "é.o"},
      {"[[:upper:]]*", "Éa"},
      {"[a-c]x", "bx"},
      {"[]x]", "]"},
      {"[!]x]", "y"},
      {"[a-]", "-"},
      {"\\*", "*"},
      {"\\*", "a"},
      {"x\\", "x\\"},
      {"[ab", "[ab"},
      {"[[:nope:]]", "a"},
      {"[[.a.]-c]", "b"},
      {"node_modules", "node_modules"},
      {"build/gen", "build/gen"},
      {"", ""},
      {"[\\]]", "]"},
      {"[z-a]", "m"},
      {"**a", "xa"},
  };
  for (const auto& [pattern, text] : cases) {
    EXPECT_EQ(Glob(pattern).matches(text), Fnmatch::matches(pattern, text))
        << "'" << pattern << "' on '" << text << "'";
  }
}

// Random patterns of every construct, short ones and ones longer than a state word holds.
TEST(Glob, AgreesWithFnmatchOnRandomPatterns) {
  const Fnmatch fnmatch;
  if (!fnmatch.available()) GTEST_SKIP() << "no C.UTF-8 locale";
  // The fixed seed makes a failing pattern come up again on the next run.
  std::mt19937 random(14);
  for (int i = 0; i < 40000; ++i) {
    const bool long_one = i % 10 == 0;
    const auto pattern = random_text(random, kPatternPieces, long_one ? 90 : 7);
    const auto text = random_text(random, kTextPieces, long_one ? 120 : 8);
    ASSERT_EQ(Glob(pattern).matches(text), Fnmatch::matches(pattern, text))
        << "'" << pattern << "' on '" << text << "'";
  }
  // Long texts that a long pattern of stars and literals must follow to the end.
  std::string pattern, text;
  // In each round the star takes "xx", then "a" matches itself and `?` takes "é" as one character,
  // though it is two bytes. The text has exactly the 100 "a"s that the pattern needs, and no "b"
  // for the longer pattern.
  for (int i = 0; i < 100; ++i) {
    pattern += "*a?";
    text += "xxaé";
  }
  EXPECT_TRUE(Glob(pattern).matches(text));
  EXPECT_FALSE(Glob(pattern + "b").matches(text));
}

// The directory's states plus the name give the answer that matching the whole path would.
TEST(PathPatterns, AgreeWithMatchingEveryPartOfThePath) {
  const Fnmatch fnmatch;
  if (!fnmatch.available()) GTEST_SKIP() << "no C.UTF-8 locale";
  std::mt19937 random(1414);
  const std::vector<std::string> directories = {".",  "/",    "r",       "./r/a", "/abs/r",
                                                "r/", "a//b", "r/a.o/b", "../x"};
  const std::vector<std::string> name_pieces = {"a", "b", ".", "o", "é", "x"};
  const std::vector<std::string> dir_pieces = {"a", "b", ".", "/", "/", "o", "x", "r"};
  for (int i = 0; i < 20000; ++i) {
    std::vector<std::string> patterns{random_text(random, kPatternPieces, 6)};
    if (i % 3 == 0) patterns.push_back(random_text(random, kPatternPieces, 6));
    // The random directories start with "r", so none is empty, which the call to back() below
    // requires.
    std::string directory = i % 2 ? directories[random() % directories.size()]
                                  : "r" + random_text(random, dir_pieces, 8);
    std::string name = random_text(random, name_pieces, 4);
    if (name.empty()) name = "n";
    // A directory that ends in a slash gets no second one: "/" and "a" give "/a".
    const std::string path = directory + (directory.back() == '/' ? "" : "/") + name;
    bool expected = false;
    for (const auto& p : patterns) expected = expected || Fnmatch::matches_path(p, path);

    const PathPatterns matcher(patterns);
    std::vector<std::uint64_t> states;
    matcher.enter_directory(directory, states);
    ASSERT_EQ(matcher.matches_entry(states, name), expected)
        << "'" << patterns[0] << "' on '" << path << "'";
    ASSERT_EQ(matcher.matches_path(path), expected)
        << "'" << patterns[0] << "' on '" << path << "'";
    // Reached from the parent directory's states, as the scan reaches a subdirectory.
    const auto slash = directory.rfind('/');
    // Splits only where both sides are non-empty and the slash is single. "r/a.o/b" becomes
    // "r/a.o" and "b", while "/", "r/" and "a//b" are left out.
    if (slash != std::string::npos && slash > 0 && slash + 1 < directory.size() &&
        directory[slash - 1] != '/') {
      std::vector<std::uint64_t> parent, below;
      matcher.enter_directory(directory.substr(0, slash), parent);
      matcher.enter_subdirectory(parent, directory.substr(slash + 1), below);
      ASSERT_EQ(matcher.matches_entry(below, name), expected)
          << "'" << patterns[0] << "' on '" << path << "' from the parent";
    }
    // When no pattern needs a path, the name alone must give the same answer as the full path.
    if (!matcher.needs_paths()) {
      ASSERT_EQ(matcher.matches_name(name), expected);
    }
  }
}

TEST(PathPatterns, PatternsOfNamesNeedNoPath) {
  // "*.o" can match across a slash, but then the last part matches it too, so the name is enough.
  EXPECT_FALSE(
      PathPatterns({"node_modules", "*.o", ".git", "*~", "[abc]x", "**.tmp"}).needs_paths());
  // These can match a text with a slash whose last part does not match: "a*b" matches "a/x/b" but
  // not "b", and "tmp*" matches "tmp/x" but not "x".
  for (const char* p : {"build/gen", "/abs/x", "tmp*", "a?b", "[!x]y", "a*b"}) {
    EXPECT_TRUE(PathPatterns({p}).needs_paths()) << p;
  }
}

}  // namespace
}  // namespace vorn::exclusion
