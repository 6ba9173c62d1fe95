/*
 * Compiles a wildcard pattern into a list of items and runs texts through it as a bit-parallel
 * automaton: bit k of the state words means that the first k items have been matched. Parsing
 * fills the items, then tables of the stars and of the items each ASCII character matches.
 * Matching only reads these, so progress lives in words the caller owns: zero them, add the start,
 * advance over one or more pieces of text, then ask for acceptance. Patterns with `?` or a bracket
 * are compiled again over single bytes, and either reading may accept.
 */
#include "exclusion/glob.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>

namespace vorn::exclusion {

// `i` must be below text.size(), as text[i] is read unchecked. Each call moves `i` by at least one
// byte, so loops over a text end even on malformed input.
char32_t next_character(std::string_view text, std::size_t& i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) {
    ++i;
    return byte;
  }
  utf8proc_int32_t cp = 0;
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                  static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
  // Only the offending byte is consumed, so decoding resumes at the very next one. A lone 0xFF
  // becomes 0x1100FF, which no valid code point can equal.
  if (n <= 0) {
    ++i;
    return kRawByte + byte;
  }
  i += static_cast<std::size_t>(n);
  return static_cast<char32_t>(cp);
}

namespace {

// Must keep the order of the enum Class: class_named casts an index in this array straight to it.
constexpr std::array<std::string_view, 12> kClassNames = {"alnum", "alpha", "blank", "cntrl",
                                                          "digit", "graph", "lower", "print",
                                                          "punct", "space", "upper", "xdigit"};

bool is_letter(utf8proc_category_t k) {
  return k == UTF8PROC_CATEGORY_LU || k == UTF8PROC_CATEGORY_LL || k == UTF8PROC_CATEGORY_LT ||
         k == UTF8PROC_CATEGORY_LM || k == UTF8PROC_CATEGORY_LO;
}

}  // namespace

// On an unknown name `out` is left as it was, so the caller has to initialize it.
bool Glob::Automaton::class_named(std::string_view name, Class& out) {
  for (std::size_t k = 0; k < kClassNames.size(); ++k) {
    if (kClassNames[k] == name) {
      out = static_cast<Class>(k);
      return true;
    }
  }
  return false;
}

// ASCII as in the C locale; beyond it by the Unicode category, as a UTF-8 locale classifies.
bool Glob::Automaton::in_class(Class k, char32_t c) {
  if (c < 0x80) {
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool graph = c > 0x20 && c < 0x7f;
    switch (k) {
      case Class::Alnum:
        return upper || lower || digit;
      case Class::Alpha:
        return upper || lower;
      case Class::Blank:
        return c == ' ' || c == '\t';
      case Class::Cntrl:
        return c < 0x20 || c == 0x7f;
      case Class::Digit:
        return digit;
      case Class::Graph:
        return graph;
      case Class::Lower:
        return lower;
      case Class::Print:
        return graph || c == ' ';
      case Class::Punct:
        return graph && !upper && !lower && !digit;
      case Class::Space:
        return c == ' ' || (c >= '\t' && c <= '\r');
      case Class::Upper:
        return upper;
      case Class::Xdigit:
        return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    return false;
  }
  // Raw bytes are in no class, so a negated bracket such as `[^[:alpha:]]` does match them.
  // Returning here also keeps values that are not code points away from utf8proc.
  if (c >= kRawByte) return false;
  const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  // The no-break spaces U+00A0, U+2007 and U+202F are not `space` although their category is ZS.
  // Graph and Punct therefore test ZS separately, which leaves these three in Print alone.
  const bool space = cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP ||
                     (cat == UTF8PROC_CATEGORY_ZS && c != 0xa0 && c != 0x2007 && c != 0x202f);
  const bool control = cat == UTF8PROC_CATEGORY_CC;
  const bool assigned = cat != UTF8PROC_CATEGORY_CN;
  switch (k) {
    case Class::Alnum:
    case Class::Alpha:
      return is_letter(cat);
    case Class::Blank:
      return space && cat == UTF8PROC_CATEGORY_ZS;
    case Class::Cntrl:
      return control;
    case Class::Digit:
    case Class::Xdigit:
      return false;
    case Class::Graph:
      return assigned && !control && !space && cat != UTF8PROC_CATEGORY_ZS;
    case Class::Lower:
      return cat == UTF8PROC_CATEGORY_LL;
    case Class::Print:
      return assigned && !control;
    case Class::Punct:
      return assigned && !control && !space && !is_letter(cat) && cat != UTF8PROC_CATEGORY_ZS;
    case Class::Space:
      return space;
    case Class::Upper:
      return cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LT;
  }
  return false;
}

// A range with low above high, as in `[z-a]`, holds no character; negated, it lets every character
// through.
bool Glob::Automaton::Bracket::matches(char32_t c) const {
  bool found = false;
  for (const auto& r : ranges) found = found || (c >= r.low && c <= r.high);
  for (const auto k : classes) found = found || in_class(k, c);
  return found != negated;
}

// Reads a bracket expression whose `[` is at `i`; on success `i` is past its `]`. An
// unterminated one is no bracket: its `[` is then an ordinary character.
bool Glob::Automaton::parse_bracket(std::string_view pattern, std::size_t& i, Bracket& out) {
  // Parsing moves the private cursor `p`, and `i` is written only at the closing `]`. After a
  // failure the caller can thus go on from the `[` itself.
  std::size_t p = i + 1;
  const std::size_t n = pattern.size();
  if (p < n && (pattern[p] == '!' || pattern[p] == '^')) {
    out.negated = true;
    ++p;
  }
  // One element: a character, an escaped one, a [.c.] or, where `equivalence` allows, a
  // [=c=] (which cannot end a range); false at the end of the pattern.
  auto element = [&](char32_t& c, bool& equivalence) {
    // `equivalence` works both ways: on entry it says whether [=c=] is allowed here, on success
    // whether one was read.
    if (p >= n) return false;
    if (pattern[p] == '\\') {
      if (++p >= n) return false;
      c = next(pattern, p);
      equivalence = false;
      return true;
    }
    if (pattern[p] == '[' && p + 1 < n &&
        (pattern[p + 1] == '.' || (equivalence && pattern[p + 1] == '='))) {
      const char delimiter = pattern[p + 1];
      std::size_t q = p + 2;
      // Exactly one character must stand between the delimiters. Otherwise `p` has not moved and
      // the `[` is read below as an ordinary element: `[[.a]` holds `[`, `.` and `a`.
      if (q < n) {
        const char32_t inner = next(pattern, q);
        if (q + 1 < n && pattern[q] == delimiter && pattern[q + 1] == ']') {
          c = inner;
          p = q + 2;
          equivalence = delimiter == '=';
          return true;
        }
      }
    }
    c = next(pattern, p);
    equivalence = false;
    return true;
  };
  // A `]` in first place, also after a negation, is an element and not the end: `[]a]` matches `]`
  // or `a`.
  bool first = true;
  for (;;) {
    if (p >= n) return false;
    if (pattern[p] == ']' && !first) {
      i = p + 1;
      return true;
    }
    first = false;
    if (pattern[p] == '[' && p + 1 < n && pattern[p + 1] == ':') {
      std::size_t q = p + 2;
      while (q < n && pattern[q] >= 'a' && pattern[q] <= 'z') ++q;
      if (q + 1 < n && pattern[q] == ':' && pattern[q + 1] == ']') {
        Class k = Class::Alnum;
        // Parsing goes on after an unknown name so that the closing `]` is still found. The
        // placeholder class has no effect, because add_start sets no state once never_ is true.
        if (!class_named(pattern.substr(p + 2, q - p - 2), k)) never_ = true;
        out.classes.push_back(k);
        p = q + 2;
        continue;
      }
    }
    if (pattern[p] == '\\' && p + 1 >= n) {
      never_ = true;
      return false;
    }
    char32_t low = 0;
    bool equivalence = true;
    if (!element(low, equivalence)) return false;
    // A `-` just before the closing `]` is an ordinary character: `[a-]` stores a-a, then reads
    // `-` as the next element, while `[a-c]` stores the single range a-c.
    if (!equivalence && p + 1 < n && pattern[p] == '-' && pattern[p + 1] != ']') {
      ++p;
      if (pattern[p] == '\\' && p + 1 >= n) {
        never_ = true;
        return false;
      }
      char32_t high = 0;
      bool no_equivalence = false;
      if (!element(high, no_equivalence)) return false;
      out.ranges.push_back({low, high});
    } else {
      out.ranges.push_back({low, low});
    }
  }
}

Glob::Automaton::Automaton(std::string_view pattern, bool bytewise) : bytewise_(bytewise) {
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '*') {
      // Runs of stars collapse into one item. This is required for correctness: add_start, step
      // and advance skip only one star at a time.
      if (items_.empty() || items_.back().kind != Kind::Star) items_.push_back({Kind::Star});
      ++i;
    } else if (c == '?') {
      items_.push_back({Kind::Any});
      ++i;
    } else if (c == '[') {
      Bracket bracket;
      std::size_t end = i;
      if (parse_bracket(pattern, end, bracket)) {
        brackets_.push_back(std::move(bracket));
        items_.push_back({Kind::Set, 0, brackets_.size() - 1});
        i = end;
      } else {
        // Only the `[` is consumed, and what follows is parsed as ordinary pattern text: `[a*`
        // becomes `[`, `a` and a star.
        items_.push_back({Kind::Literal, '['});
        ++i;
      }
    } else if (c == '\\') {
      if (++i >= pattern.size()) {
        never_ = true;
        break;
      }
      items_.push_back({Kind::Literal, next(pattern, i)});
    } else {
      items_.push_back({Kind::Literal, next(pattern, i)});
    }
  }

  // There is one state more than there are items, for "everything matched", rounded up to whole
  // words: 63 items need 64 states and one word, 64 items need 65 states and two words.
  words_ = (items_.size() + 1 + 63) / 64;
  stars_.assign(words_, 0);
  ascii_masks_.assign(128 * words_, 0);
  for (std::size_t k = 0; k < items_.size(); ++k) {
    const std::uint64_t bit = std::uint64_t{1} << (k % 64);
    if (items_[k].kind == Kind::Star) {
      stars_[k / 64] |= bit;
      // Stars stay out of the masks, since a mask bit moves a state on by one item, whereas a star
      // keeps its state in place.
      continue;
    }
    for (char32_t a = 0; a < 128; ++a) {
      if (item_matches(items_[k], a)) ascii_masks_[a * words_ + k / 64] |= bit;
    }
  }
}

// The same decoding serves pattern and text, so both sides agree on what a character is. Read
// bytewise, `é` is two items, 0x1100C3 and 0x1100A9, in both.
char32_t Glob::Automaton::next(std::string_view text, std::size_t& i) const {
  if (!bytewise_) return next_character(text, i);
  const auto byte = static_cast<unsigned char>(text[i++]);
  return byte < 0x80 ? byte : kRawByte + byte;
}

// `*.o` qualifies; `a*b` does not, because its inner star can run across a `/`, nor does `[!a]`,
// which matches `/` itself.
bool Glob::Automaton::name_only() const {
  // Leading stars, then items of which none can match `/`.
  std::size_t k = 0;
  while (k < items_.size() && items_[k].kind == Kind::Star) ++k;
  for (; k < items_.size(); ++k) {
    if (items_[k].kind == Kind::Star || item_matches(items_[k], '/')) return false;
  }
  return true;
}

bool Glob::Automaton::reads_single_characters() const {
  return std::any_of(items_.begin(), items_.end(), [](const Item& item) {
    return item.kind == Kind::Any || item.kind == Kind::Set;
  });
}

bool Glob::Automaton::item_matches(const Item& item, char32_t c) const {
  switch (item.kind) {
    case Kind::Literal:
      return item.c == c;
    case Kind::Any:
      return true;
    case Kind::Set:
      return brackets_[item.set].matches(c);
    case Kind::Star:
      return false;
  }
  return false;
}

// Characters beyond ASCII have no table row, so the up to 64 items of word `w` are tested one by
// one. The final state has no item and never gets a bit, so it dies on any further character.
std::uint64_t Glob::Automaton::mask_word(char32_t c, std::size_t w) const {
  if (c < 128) return ascii_masks_[c * words_ + w];
  std::uint64_t mask = 0;
  const std::size_t end = std::min(items_.size(), (w + 1) * 64);
  for (std::size_t k = w * 64; k < end; ++k) {
    if (items_[k].kind != Kind::Star && item_matches(items_[k], c)) {
      mask |= std::uint64_t{1} << (k % 64);
    }
  }
  return mask;
}

// The start is OR-ed in, so matches already under way in `states` continue beside the new one.
void Glob::Automaton::add_start(std::uint64_t* states) const {
  if (never_) return;
  // State 0, and past a leading `*`, which may match nothing (stars never follow stars).
  states[0] |= 1;
  if (stars_[0] & 1) states[0] |= 2;
}

// For `a*b` and the text `ab`, the states go from 0001 to 0110 after `a` (at the star and past
// it), then to 1110 after `b`, where bit 3 means that all three items are matched.
bool Glob::Automaton::step(std::uint64_t* states, char32_t c) const {
  std::uint64_t shift_carry = 0, star_carry = 0, any = 0;
  for (std::size_t w = 0; w < words_; ++w) {
    const std::uint64_t matched = states[w] & mask_word(c, w);
    std::uint64_t next = (matched << 1) | shift_carry | (states[w] & stars_[w]) | star_carry;
    // State 63 moves on to state 64, which is bit 0 of the next word. The old carry has to be used
    // above before it is replaced here.
    shift_carry = matched >> 63;
    // A state at a `*` may also skip it; a `*` is never followed by another.
    const std::uint64_t at_star = next & stars_[w];
    next |= at_star << 1;
    star_carry = at_star >> 63;
    states[w] = next;
    any |= next;
  }
  return any != 0;
}

// The bit after the last item is the accepting one. For an empty pattern that is bit 0, the start
// itself, so it accepts the empty text.
bool Glob::Automaton::accepts(const std::uint64_t* states) const {
  const std::size_t end = items_.size();
  return (states[end / 64] >> (end % 64)) & 1;
}

bool Glob::Automaton::advance(std::uint64_t* states, std::string_view text) const {
  if (words_ == 1) {
    // Most patterns fit one word: the states stay in a register.
    std::uint64_t s = *states;
    const std::uint64_t stars = stars_[0];
    for (std::size_t i = 0; i < text.size() && s != 0;) {
      const char32_t c = next(text, i);
      // With one word per row, the table index is simply the character. The three updates here are
      // those of step without the carries.
      const std::uint64_t matched = s & (c < 128 ? ascii_masks_[c] : mask_word(c, 0));
      s = (matched << 1) | (s & stars);
      s |= (s & stars) << 1;
    }
    *states = s;
    return s != 0;
  }
  for (std::size_t i = 0; i < text.size();) {
    if (!step(states, next(text, i))) return false;
  }
  return true;
}

// Nothing left from `first` on also gives no value, so a pattern of just `*` has no literal
// suffix. Escaped wildcards are literals: `\*.o` yields the text `*.o`.
std::optional<std::string> Glob::Automaton::literal_text(std::size_t first) const {
  if (never_ || first >= items_.size()) return std::nullopt;
  std::string out;
  for (std::size_t k = first; k < items_.size(); ++k) {
    if (items_[k].kind != Kind::Literal) return std::nullopt;
    const char32_t c = items_[k].c;
    // Undoes the offset added in decoding, so the original byte comes back instead of an encoded
    // code point.
    if (c >= kRawByte) {
      out += static_cast<char>(c - kRawByte);
      continue;
    }
    utf8proc_uint8_t bytes[4];
    const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  }
  return out;
}

Glob::Glob(std::string_view pattern) : characters_(pattern, false) {
  if (characters_.reads_single_characters()) bytes_.emplace(pattern, true);
  name_only_ = characters_.name_only() && (!bytes_ || bytes_->name_only());
  std::vector<std::uint64_t> states(words(), 0);
  // An ASCII byte is a whole character in both readings, so one advance from the start decides it:
  // `a*` leaves only `a` true, a leading star leaves all 128 true.
  for (unsigned char b = 0; b < 128; ++b) {
    // Needed on each round, as add_start only adds bits and the last byte's states would linger.
    std::fill(states.begin(), states.end(), 0);
    add_start(states.data());
    const char text = static_cast<char>(b);
    first_bytes_[b] = advance(states.data(), std::string_view(&text, 1));
  }
}

void Glob::add_start(std::uint64_t* states) const {
  characters_.add_start(states);
  if (bytes_) bytes_->add_start(states + characters_.words());
}

bool Glob::advance(std::uint64_t* states, std::string_view text) const {
  bool alive = characters_.advance(states, text);
  // The byte reading must be the left operand: with `alive` first, `||` would skip its advance and
  // leave its states behind the text.
  if (bytes_) alive = bytes_->advance(states + characters_.words(), text) || alive;
  return alive;
}

bool Glob::accepts(const std::uint64_t* states) const {
  return characters_.accepts(states) || (bytes_ && bytes_->accepts(states + characters_.words()));
}

// `states` is not cleared here, so it must hold zeros or the states of matches still pending.
bool Glob::run(std::uint64_t* states, std::string_view text) const {
  add_start(states);
  return advance(states, text) && accepts(states);
}

bool Glob::matches(std::string_view text) const {
  // Names are matched on the scan's hot path: short patterns need no allocation.
  std::uint64_t local[4] = {};
  std::vector<std::uint64_t> heap;
  std::uint64_t* states = local;
  // The limit covers both readings together, for instance two words each, which is up to 127 items
  // per reading.
  if (words() > 4) {
    heap.assign(words(), 0);
    states = heap.data();
  }
  return run(states, text);
}

}  // namespace vorn::exclusion
