// The document reader.
//
// It reads the document in one pass, building the records as it goes, so memory holds the
// rebuilt tree and one input chunk, never the document. Syntax errors, a wrong
// "schema-version" and a wrong "vorn" are reported where they are met. Every other key of
// the top-level object belongs to the body, whose meaning is judged only once the object
// has ended: while reading it, the first fault of the unit and the first fault of the tree
// and shared part (in document order) are noted and the rest of the body is merely checked
// for syntax. At the closing brace the faults are reported in a fixed order: missing
// schema version, the unit's fault or its absence, the first tree or shared fault, a
// missing tree. The tree may come before the unit; it is then read as bytes and relabelled
// if the unit says blocks or items.
//
// Every record is read through its table (json_data/fields.hpp): the table finds a key's
// member, tells a repeated key and names the first missing one, and gives the order of the
// record's array form.
//
// No depth is refused: a document vorn wrote must read back, and a file system can nest
// directories far deeper than any fixed limit. The tree's open nodes, like the open arrays
// and objects of a skipped value, are kept on the heap: a level costs a bit of a skipped
// value or one tree node, in proportion to the input that opened it, and never stack.
#include <algorithm>
#include <optional>
#include <type_traits>

#include <fmt/format.h>

#include "json_data.hpp"
#include "json_data/fields.hpp"
#include "json_data/relabel.hpp"
#include "json_data/syntax.hpp"
#include "util/utf8.hpp"

namespace vorn {
namespace {

using json::Fields;
using json::FormOf;
using json::Number;
using json::relabel;
namespace form = json::form;

enum class Unit { Unknown, Bytes, Blocks, Items };

constexpr std::uint32_t bit(std::size_t index) {
  return std::uint32_t{1} << index;
}

// The key of the first required field that `seen` lacks, if any.
template <class T>
std::optional<std::string_view> first_missing(const T& table, std::uint32_t seen) {
  std::optional<std::string_view> missing;
  std::size_t index = 0;
  json::each_field(table, [&](const auto& f) {
    if (f.required && !(seen & bit(index))) missing = f.key;
    ++index;
    return !missing;
  });
  return missing;
}

class Reader {
 public:
  explicit Reader(int fd) : syntax_(fd) {}

  Expected<JsonData, std::string> run() {
    if (!document()) return unexpected(*syntax_.error());
    return std::move(result_);
  }

 private:
  // ---- the body's deferred faults ----
  bool content_failed() const { return content_error_.has_value(); }
  bool note(std::string message) {
    if (!content_error_) content_error_ = std::move(message);
    return true;
  }
  bool note_type(const std::string& description, std::string_view expected) {
    return note(fmt::format("invalid type: {}, expected {}", description, expected));
  }

  // ---- records, one field at a time ----
  // A record is given as an object (keys in any order, unknown ones skipped) or as an array
  // of its values in table order.
  struct Cursor {
    bool array = false;
    bool first = true;
    std::uint32_t seen = 0;  // object form: the fields met, by position
    std::size_t count = 0;   // array form: the values met
  };
  static constexpr std::size_t kEnded = SIZE_MAX;

  // At a record's value: takes its opening bracket and sets `open`. Without it (an earlier
  // fault, or a value of another kind, noted) the value has been read whole.
  template <class T>
  bool open_record(const T& table, Cursor& cursor, bool& open) {
    open = false;
    if (content_failed()) return syntax_.skip_value();
    const int c = syntax_.skip_ws();
    if (c != '{' && c != '[') {
      std::string description;
      if (!syntax_.describe_value(description)) return false;
      return note_type(description, fmt::format("struct {}", table.name));
    }
    syntax_.enter();
    cursor = Cursor{.array = c == '['};
    open = true;
    return true;
  }

  // The position of the field whose value comes next, or kEnded once the record has closed
  // (and its completeness has been judged). Values of unknown keys, repeated keys and excess
  // array elements are skipped; after a fault every value is.
  template <class T>
  bool next_field(const T& table, Cursor& cursor, std::size_t& index) {
    for (;;) {
      bool more = false;
      if (cursor.array) {
        if (!syntax_.array_next(cursor.first, more)) return false;
        if (!more) break;
        index = cursor.count++;
        if (index < T::size && !content_failed()) return true;
      } else {
        if (!syntax_.object_next_key(cursor.first, more, key_)) return false;
        if (!more) break;
        if (!syntax_.object_colon()) return false;
        index = json::find_key(table, key_);
        if (index < T::size && !content_failed()) {
          if (!(cursor.seen & bit(index))) {
            cursor.seen |= bit(index);
            return true;
          }
          note(fmt::format("duplicate field `{}`", key_));
        }
      }
      if (!syntax_.skip_value()) return false;
    }
    index = kEnded;
    if (content_failed()) return true;
    if (!cursor.array) {
      if (const auto missing = first_missing(table, cursor.seen)) {
        return note(fmt::format("missing field `{}`", *missing));
      }
      return true;
    }
    if (cursor.count < T::size) {
      return note(fmt::format("invalid length {}, expected struct {} with {} elements",
                              cursor.count, table.name, T::size));
    }
    if (cursor.count > T::size) {
      return note(fmt::format("invalid length {}, expected {} elements in sequence", cursor.count,
                              T::size));
    }
    return true;
  }

  // Reads field `index` of record `out`.
  template <class R>
  bool field(R& out, std::size_t index) {
    return json::with_field(Fields<R>::table, index, [&](const auto& f) {
      return value(FormOf<decltype(f)>{}, out.*f.member);
    });
  }

  template <class R>
  bool record(R& out) {
    constexpr auto& table = Fields<R>::table;
    Cursor cursor;
    bool open = false;
    if (!open_record(table, cursor, open)) return false;
    if (!open) return true;
    for (;;) {
      std::size_t index = kEnded;
      if (!next_field(table, cursor, index)) return false;
      if (index == kEnded) return true;
      if (!field(out, index)) return false;
    }
  }

  // ---- values, by form ----
  bool value(form::Text, std::string& out) { return text(out, "a string"); }
  bool value(form::U64, std::uint64_t& out) { return unsigned_number(out, "u64"); }
  template <Size S>
  bool value(form::U64, S& out) {
    return unsigned_number(out.value, "u64");
  }
  bool value(form::Usize, std::size_t& out) {
    std::uint64_t v = 0;
    if (!unsigned_number(v, "usize")) return false;
    out = static_cast<std::size_t>(v);
    return true;
  }
  bool value(form::Paths, std::vector<std::string>& paths) {
    const bool ok = sequence([&] {
      paths.emplace_back();
      return text(paths.back(), "path string");
    });
    // A set of paths: repeats collapse.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return ok;
  }
  template <class T>
  bool value(form::Record, T& out) {
    return nested(out);
  }

  // Null means absent.
  template <class T>
  bool nested(std::optional<T>& out) {
    if (content_failed()) return syntax_.skip_value();
    if (syntax_.skip_ws() == 'n') return syntax_.literal("null");
    out.emplace();
    return nested(*out);
  }
  template <class T>
  bool nested(std::vector<T>& out) {
    return sequence([&] {
      out.emplace_back();
      return nested(out.back());
    });
  }
  template <class R>
  bool nested(R& out) {
    return record(out);
  }
  template <Size S>
  bool nested(Reflection<std::string, S>& root) {
    return tree(root);
  }

  // ---- the tree ----
  // Read with a stack of open nodes on the heap, so a tree may be as deep as its document is
  // long. A node's fields come through its cursor; its children array is read element by
  // element, each element's node pushed on the stack.
  template <Size S>
  bool tree(Reflection<std::string, S>& root) {
    using Node = Reflection<std::string, S>;
    constexpr auto& table = Fields<Node>::table;
    struct Open {
      Node* node;
      Cursor cursor;
      bool in_children = false;
      bool first_child = true;
    };
    std::vector<Open> stack;
    const auto push = [&](Node& node) {
      Cursor cursor;
      bool open = false;
      if (!open_record(table, cursor, open)) return false;
      if (open) stack.push_back(Open{.node = &node, .cursor = cursor});
      return true;
    };
    if (!push(root)) return false;
    while (!stack.empty()) {
      auto& top = stack.back();
      if (top.in_children) {
        bool more = false;
        if (!syntax_.array_next(top.first_child, more)) return false;
        auto& kids = top.node->children;
        if (more) {
          if (content_failed()) {
            if (!syntax_.skip_value()) return false;
            continue;
          }
          kids.emplace_back();
          if (!push(kids.back())) return false;  // `top` may now be gone
          continue;
        }
        top.in_children = false;
        // Growth by doubling leaves up to half of a list unused; the tree is kept for the
        // whole run, so give the slack back when it is large.
        if (kids.capacity() - kids.size() > kids.size() / 4 + 2) kids.shrink_to_fit();
        continue;
      }
      std::size_t index = kEnded;
      if (!next_field(table, top.cursor, index)) return false;
      if (index == kEnded) {
        stack.pop_back();
        continue;
      }
      const bool ok = json::with_field(table, index, [&](const auto& f) {
        if constexpr (std::is_same_v<FormOf<decltype(f)>, form::Children>) {
          top.first_child = true;
          return open_sequence(top.in_children);
        } else {
          return value(FormOf<decltype(f)>{}, top.node->*f.member);
        }
      });
      if (!ok) return false;
    }
    return true;
  }

  // At a list: takes its opening bracket and sets `open`. Without it (an earlier fault, or
  // a value of another kind, noted) the value has been read whole.
  bool open_sequence(bool& open) {
    open = false;
    if (content_failed()) return syntax_.skip_value();
    if (syntax_.skip_ws() != '[') {
      std::string description;
      if (!syntax_.describe_value(description)) return false;
      return note_type(description, "a sequence");
    }
    syntax_.enter();
    open = true;
    return true;
  }

  // A list; `element()` reads one element.
  template <class Element>
  bool sequence(Element element) {
    bool open = false;
    if (!open_sequence(open)) return false;
    if (!open) return true;
    bool first = true, more = true;
    while (true) {
      if (!syntax_.array_next(first, more)) return false;
      if (!more) return true;
      if (!(content_failed() ? syntax_.skip_value() : element())) return false;
    }
  }

  bool unsigned_number(std::uint64_t& out, std::string_view expected) {
    if (content_failed()) return syntax_.skip_value();
    const int c = syntax_.skip_ws();
    if (c != '-' && !(c >= '0' && c <= '9')) {
      std::string description;
      if (!syntax_.describe_value(description)) return false;
      return note_type(description, expected);
    }
    Number n;
    if (!syntax_.number(n)) return false;
    if (n.kind == Number::Kind::Unsigned) {
      out = n.u;
      return true;
    }
    if (n.kind == Number::Kind::Signed) {
      return note(fmt::format("invalid value: {}, expected {}", json::describe(n), expected));
    }
    return note_type(json::describe(n), expected);
  }

  bool text(std::string& out, std::string_view expected) {
    if (content_failed()) return syntax_.skip_value();
    if (syntax_.skip_ws() != '"') {
      std::string description;
      if (!syntax_.describe_value(description)) return false;
      return note_type(description, expected);
    }
    syntax_.bump();
    return syntax_.string_body(out);
  }

  // ---- the top level ----
  // A string value of the top level's own keys; anything else is an error met right here.
  bool top_level_string(std::string& out) {
    const int c = syntax_.skip_ws();
    if (c == '[' || c == '{') {
      return syntax_.fail_peek(
          fmt::format("invalid type: {}, expected a string", c == '[' ? "sequence" : "map"));
    }
    if (c != '"') {
      std::string description;
      if (!syntax_.describe_value(description)) return false;
      return syntax_.fail_here(fmt::format("invalid type: {}, expected a string", description));
    }
    syntax_.bump();
    return syntax_.string_body(out);
  }

  bool schema_version() {
    if (!top_level_string(scratch_)) return false;
    if (scratch_ != kSchemaVersion) {
      return syntax_.fail_here(fmt::format("InvalidSchema: {}: input schema is not {}",
                                           quoted(scratch_), quoted(kSchemaVersion)));
    }
    return true;
  }

  bool program_version() {
    if (syntax_.skip_ws() == 'n') {
      result_.program_version.reset();
      return syntax_.literal("null");
    }
    result_.program_version.emplace();
    return top_level_string(*result_.program_version);
  }

  bool unit() {
    if (unit_error_) return syntax_.skip_value();
    if (unit_ != Unit::Unknown) {
      unit_error_ = fmt::format("duplicate field `{}`", json::kUnitKey);
      return syntax_.skip_value();
    }
    if (syntax_.skip_ws() != '"') {
      std::string description;
      if (!syntax_.describe_value(description)) return false;
      unit_error_ = fmt::format("invalid type: {}, expected variant identifier", description);
      return true;
    }
    syntax_.bump();
    if (!syntax_.string_body(scratch_)) return false;
    if (scratch_ == json::kUnitName<Bytes>) {
      unit_ = Unit::Bytes;
    } else if (scratch_ == json::kUnitName<Blocks>) {
      unit_ = Unit::Blocks;
    } else if (scratch_ == json::kUnitName<Items>) {
      unit_ = Unit::Items;
    } else {
      unit_error_ =
          fmt::format("unknown variant `{}`, expected one of `{}`, `{}`, `{}`", scratch_,
                      json::kUnitName<Bytes>, json::kUnitName<Blocks>, json::kUnitName<Items>);
    }
    return true;
  }

  // The body's field `index`, read in the unit known so far.
  bool body_member(std::size_t index) {
    if (content_failed()) return syntax_.skip_value();
    if (body_seen_ & bit(index)) {
      note(fmt::format("duplicate field `{}`", key_));
      return syntax_.skip_value();
    }
    body_seen_ |= bit(index);
    if (unit_ == Unit::Blocks) {
      body_in_unit_ |= bit(index);
      return field(blocks_, index);
    }
    if (unit_ == Unit::Items) {
      body_in_unit_ |= bit(index);
      return field(items_, index);
    }
    return field(bytes_, index);
  }

  // The body in unit S, its members read in the other unit relabelled.
  template <Size S, Size Other>
  JsonTree<S> take(JsonTree<S>& same, JsonTree<Other>& other, std::uint32_t in_other) {
    if (in_other == 0) return std::move(same);
    auto moved = relabel<S>(std::move(other));
    std::size_t index = 0;
    json::each_field(Fields<JsonTree<S>>::table, [&](const auto& f) {
      if (in_other & bit(index++)) same.*f.member = std::move(moved.*f.member);
      return true;
    });
    return std::move(same);
  }

  bool document() {
    const int c = syntax_.skip_ws();
    if (c < 0) return syntax_.fail_peek("EOF while parsing a value");
    if (c == '[') return syntax_.fail_peek("invalid type: sequence, expected struct JsonData");
    if (c != '{') {
      std::string description;
      if (!syntax_.describe_value(description)) return false;
      return syntax_.fail_here(
          fmt::format("invalid type: {}, expected struct JsonData", description));
    }
    syntax_.enter();
    constexpr auto& body = Fields<JsonTree<Bytes>>::table;
    bool first = true, more = true;
    bool schema_seen = false, version_seen = false;
    while (true) {
      if (!syntax_.object_next_key(first, more, key_)) return false;
      if (!more) break;
      if (key_ == json::kSchemaKey || key_ == json::kVersionKey) {
        const bool schema = key_ == json::kSchemaKey;
        bool& seen = schema ? schema_seen : version_seen;
        if (seen) return syntax_.fail_here(fmt::format("duplicate field `{}`", key_));
        seen = true;
        if (!syntax_.object_colon() || !(schema ? schema_version() : program_version())) {
          return false;
        }
        continue;
      }
      if (!syntax_.object_colon()) return false;
      bool ok;
      if (key_ == json::kUnitKey) {
        ok = unit();
      } else if (const auto index = json::find_key(body, key_); index < body.size) {
        ok = body_member(index);
      } else {
        ok = syntax_.skip_value();
      }
      if (!ok) return false;
    }
    const auto end = syntax_.consumed();
    const auto missing = [&](std::string_view key) {
      return syntax_.fail_at(end, fmt::format("missing field `{}`", key));
    };
    if (!schema_seen) return missing(json::kSchemaKey);
    if (unit_error_) return syntax_.fail_at(end, *unit_error_);
    if (unit_ == Unit::Unknown) return missing(json::kUnitKey);
    if (content_error_) return syntax_.fail_at(end, *content_error_);
    if (const auto key = first_missing(body, body_seen_)) return missing(*key);
    if (syntax_.skip_ws() >= 0) return syntax_.fail_peek("trailing characters");
    if (syntax_.read_error() != 0) return syntax_.fail_here("");
    if (unit_ == Unit::Blocks) {
      result_.body = take(blocks_, bytes_, body_seen_ & ~body_in_unit_);
    } else if (unit_ == Unit::Items) {
      result_.body = take(items_, bytes_, body_seen_ & ~body_in_unit_);
    } else {
      result_.body = std::move(bytes_);
    }
    return true;
  }

  json::Syntax syntax_;
  JsonData result_;
  std::string key_;
  std::string scratch_;
  Unit unit_ = Unit::Unknown;
  std::optional<std::string> unit_error_;
  std::optional<std::string> content_error_;
  // The body's members as read so far: in the unit those read once the unit said which
  // one it is, in bytes the others.
  JsonTree<Bytes> bytes_;
  JsonTree<Blocks> blocks_;
  JsonTree<Items> items_;
  std::uint32_t body_seen_ = 0;
  std::uint32_t body_in_unit_ = 0;
};

}  // namespace

Expected<JsonData, std::string> read_json_document(int fd) {
  return Reader(fd).run();
}

}  // namespace vorn
