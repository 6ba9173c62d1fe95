#pragma once
// The strict JSON syntax under the document reader: whitespace, strings (escapes, UTF-8,
// surrogate pairs), numbers, literals and the comma and colon rules of arrays and objects,
// each failure worded as the document's error vocabulary has it and placed at the byte where
// it was found. Nesting has no limit but memory: a skipped value keeps one bit per open
// array or object.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_data/input.hpp"

namespace vorn::json {

// A JSON number as the reader classifies it: non-negative integers that fit 64 bits,
// negative ones that fit 64 bits signed, and everything else as a double.
struct Number {
  enum class Kind { Unsigned, Signed, Float } kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

// The description of an unexpected value in type errors ("integer `1`", "floating point
// `1.5`", "string \"x\"", "boolean `true`", "null", "sequence", "map").
std::string describe(const Number& n);
// The shortest text that reads back as `value`, with a decimal point or an exponent.
std::string float_text(double value);

// How many bytes at the start of `text` are string content that string_body takes as it is:
// up to the first '"', '\\', control character, byte that starts no well-formed UTF-8 sequence,
// or sequence cut off by the end of `text`.
std::size_t plain_string_prefix(std::string_view text);

// What a string may hold: UTF-8 text only, or any bytes (an ncdu export writes a name's bytes
// as the file system holds them, valid UTF-8 or not).
enum class Strings { Utf8, Bytes };

class Syntax {
 public:
  explicit Syntax(int fd, Strings strings = Strings::Utf8)
      : in_(fd), bytes_(strings == Strings::Bytes) {}

  // Every parsing call returns false once an error is set; the error is final.
  const std::optional<std::string>& error() const { return error_; }

  // Skips whitespace; the next byte or -1.
  int skip_ws() {
    for (;;) {
      const int c = in_.peek();
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      in_.bump();
    }
  }
  void bump() { in_.bump(); }
  // The unread bytes of the current window (refilled when it is empty; empty at the end), and
  // taking `n` of them: for a reader that recognises a run of text whole and takes it at once.
  std::string_view window() { return in_.window(); }
  void advance(std::size_t n) { in_.advance(n); }
  std::uint64_t consumed() const { return in_.consumed(); }
  int read_error() const { return in_.read_error(); }

  // Fails with `message` placed after `offset` consumed bytes (the read error, if any, wins).
  bool fail_at(std::uint64_t offset, std::string_view message);
  // Placed after the bytes consumed so far.
  bool fail_here(std::string_view message) { return fail_at(in_.consumed(), message); }
  // Placed at the next byte (after it, counting it as read), or at the end.
  bool fail_peek(std::string_view message);

  // After the opening quote: the string's bytes up to the closing quote, unescaped.
  bool string_body(std::string& out);
  // At '-' or a digit.
  bool number(Number& out);
  // At the first letter of `word` ("null", "true", "false").
  bool literal(std::string_view word);

  // At '[' or '{' (peeked): takes it.
  void enter() { in_.bump(); }
  // Inside an array: whether another element follows (its value not yet read).
  bool array_next(bool& first, bool& more);
  // Inside an object: the next key (read, colon not yet) or the end of the object.
  bool object_next_key(bool& first, bool& more, std::string& key);
  bool object_colon();

  // How an array or an object ends and the messages of a malformed one.
  struct Container {
    char close;
    std::string_view eof;
    std::string_view expected;
  };

  // Reads one value of any kind, only checking it.
  bool skip_value() { return any_value(nullptr); }
  // Reads one value of any kind and describes it for a type error.
  bool describe_value(std::string& description) { return any_value(&description); }

 private:
  bool any_value(std::string* description);
  // At '[' or '{' (peeked): the whole array or object.
  bool nested_value(int c);
  // At the first byte of a value that is no array or object (or of no value at all).
  bool scalar_value(int c, std::string* description);
  // Ends the container (more = false) or takes the comma before its next member (more =
  // true, `c` the member's first byte).
  template <const Container& container>
  bool next_member(bool& first, bool& more, int& c);
  bool escape(std::string& out);
  bool hex4(std::uint32_t& out);
  bool utf8_sequence(std::string& out);

  Input in_;
  bool bytes_;
  std::optional<std::string> error_;
  std::vector<bool> open_objects_;  // of a skipped value: for each open level, an object?
  std::string scratch_;
  std::string number_text_;
};

}  // namespace vorn::json
