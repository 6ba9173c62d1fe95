#pragma once
// A shell wildcard pattern, matched the way fnmatch(3) matches with no flags in a UTF-8
// locale: `*` matches any run of characters and `?` any one character, `/` and a leading
// `.` included; `[...]` is a bracket expression (ranges, `!` or `^` negation, `[:class:]`,
// `[=c=]`, `[.c.]`); a backslash makes the next character literal. A character is a UTF-8
// sequence where the bytes form one, and a single byte where they do not; as glibc does, a
// text also matches when it matches read byte by byte.
//
// The pattern is compiled into a nondeterministic automaton whose states (how many of the
// pattern's items have been matched) are the bits of a few 64-bit words, so it advances
// over a text one character at a time with a handful of word operations and no
// backtracking. That lets the caller stop in the middle of a text and go on later: the
// path matcher runs each directory's name once, from its parent's states, and every name in
// it from there.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::exclusion {

// Characters are code points; a byte that is not part of a valid UTF-8 sequence becomes
// kRawByte plus its value, outside the code points.
inline constexpr char32_t kRawByte = 0x110000;

// Decodes the character at `text[i]` and moves `i` past it.
char32_t next_character(std::string_view text, std::size_t& i);

class Glob {
 public:
  explicit Glob(std::string_view pattern);

  // The number of 64-bit words a state set of this pattern takes.
  std::size_t words() const { return characters_.words() + (bytes_ ? bytes_->words() : 0); }
  // Adds the starting state to `states`: matching begins with the next text.
  void add_start(std::uint64_t* states) const;
  // Advances every state over `text`; false when no state is left.
  bool advance(std::uint64_t* states, std::string_view text) const;
  // Whether the text consumed so far is matched as a whole.
  bool accepts(const std::uint64_t* states) const;
  // add_start, advance and accepts.
  bool run(std::uint64_t* states, std::string_view text) const;
  // Whether a match that starts at `byte` can go on past it; false only when it surely cannot
  // (a quick test before run, for a text with nothing pending).
  bool may_start_with(unsigned char byte) const { return byte >= 128 || first_bytes_[byte]; }

  // Whether the whole of `text` matches.
  bool matches(std::string_view text) const;
  // Whether the pattern can match only texts without a `/` after any leading `*`s: it then
  // matches some part of a path that starts after a `/` exactly when it matches the last
  // component.
  bool name_only() const { return name_only_; }
  // The text the pattern stands for when it has no wildcard at all ("node_modules").
  std::optional<std::string> literal() const { return characters_.literal_text(0); }
  // The end a name must have when the pattern is a `*` and then no wildcard ("*.o").
  std::optional<std::string> literal_suffix() const {
    if (!characters_.starts_with_star()) return std::nullopt;
    return characters_.literal_text(1);
  }

 private:
  // One reading of the pattern: its items over characters, or over single bytes.
  class Automaton {
   public:
    Automaton(std::string_view pattern, bool bytewise);
    std::size_t words() const { return words_; }
    void add_start(std::uint64_t* states) const;
    bool step(std::uint64_t* states, char32_t c) const;
    bool advance(std::uint64_t* states, std::string_view text) const;
    bool accepts(const std::uint64_t* states) const;
    bool name_only() const;
    // Whether a `?` or a bracket makes the byte reading differ from the character one.
    bool reads_single_characters() const;
    bool starts_with_star() const { return !items_.empty() && items_[0].kind == Kind::Star; }
    // The UTF-8 text of the items from `first` on, when they are all literal characters.
    std::optional<std::string> literal_text(std::size_t first) const;

   private:
    struct Range {
      char32_t low;
      char32_t high;
    };
    enum class Class : std::uint8_t {
      Alnum,
      Alpha,
      Blank,
      Cntrl,
      Digit,
      Graph,
      Lower,
      Print,
      Punct,
      Space,
      Upper,
      Xdigit
    };
    struct Bracket {
      bool negated = false;
      std::vector<Range> ranges;
      std::vector<Class> classes;
      bool matches(char32_t c) const;
    };
    enum class Kind : std::uint8_t { Literal, Any, Set, Star };
    struct Item {
      Kind kind;
      char32_t c = 0;       // Literal
      std::size_t set = 0;  // Set: index into brackets_
    };

    char32_t next(std::string_view text, std::size_t& i) const;
    bool parse_bracket(std::string_view pattern, std::size_t& i, Bracket& out);
    bool item_matches(const Item& item, char32_t c) const;
    std::uint64_t mask_word(char32_t c, std::size_t w) const;
    static bool in_class(Class k, char32_t c);
    static bool class_named(std::string_view name, Class& out);

    bool bytewise_;
    std::vector<Item> items_;
    std::vector<Bracket> brackets_;
    std::size_t words_ = 1;
    std::vector<std::uint64_t> stars_;        // bit i: item i is a `*`
    std::vector<std::uint64_t> ascii_masks_;  // [c * words_ + w]: items that match ASCII c
    // An unknown class name or a dangling backslash: fnmatch then matches nothing.
    bool never_ = false;
  };

  Automaton characters_;
  // glibc's fnmatch also takes a text as matched when it matches byte by byte (so `??`
  // matches `é`); patterns of literals and stars read the same either way.
  std::optional<Automaton> bytes_;
  bool name_only_ = false;
  std::array<bool, 128> first_bytes_{};
};

}  // namespace vorn::exclusion
