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
//
// A node written as the writer writes it is taken whole (json_data/node_opening.hpp), with
// exactly the state the key-by-key reading would have left; on the 50 MB document of the
// 1M-entry tree that is the difference between about 0.35 s and 0.1 s. The same reader
// builds either the document's records (the tree a reflection) or, for a chart, the tree
// itself in scanned nodes: rebuilding it from the records afterwards took another 0.06 to
// 0.12 s and held both at once. The chart's tree is checked as it is read: when a node
// closes, the first child larger than it is noted, unless a node above it has one too, as
// the rebuild from a reflection checks a node's children before going below them.
#include <algorithm>
#include <deque>
#include <optional>
#include <type_traits>

#include <fmt/format.h>

#include "json_data.hpp"
#include "json_data/fields.hpp"
#include "json_data/node_opening.hpp"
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

// What the reader builds: the document as written, its tree a reflection; or a body to draw,
// its tree rebuilt in scanned nodes and checked as it is read.
struct AsRecords {
  template <Size S>
  using Body = JsonTree<S>;
  using Result = JsonData;
};
struct ForChart {
  template <Size S>
  using Body = JsonChartBody<S>;
  using Result = JsonChartDocument;
};

template <Size S>
Reflection<std::string, S>& add_child(Reflection<std::string, S>& node) {
  node.children.emplace_back();
  return node.children.back();
}
template <Size S>
DataTree<OsStringDisplay, S>& add_child(DataTree<OsStringDisplay, S>& node) {
  return node.children_mut().emplace_back();
}
template <Size S>
auto& children_of(Reflection<std::string, S>& node) {
  return node.children;
}
template <Size S>
auto& children_of(DataTree<OsStringDisplay, S>& node) {
  return node.children_mut();
}
template <Size S>
void set_name(Reflection<std::string, S>& node, std::string_view name) {
  node.name.assign(name);
}
template <Size S>
void set_name(DataTree<OsStringDisplay, S>& node, std::string_view name) {
  node.name_mut() = OsStringDisplay(name);
}
template <Size S>
void set_size(Reflection<std::string, S>& node, S size) {
  node.size = size;
}
template <Size S>
void set_size(DataTree<OsStringDisplay, S>& node, S size) {
  node.set_size(size);
}

template <class Kind>
class Reader {
 public:
  explicit Reader(int fd) : syntax_(fd) {}

  Expected<typename Kind::Result, std::string> run() {
    if (!document()) return unexpected(*syntax_.error());
    return std::move(result_);
  }

 private:
  // Unconstrained: clang 14 crashes on a constrained member alias template used here.
  template <class S>
  using Body = typename Kind::template Body<S>;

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
    return tree<S>(root);
  }
  template <Size S>
  bool nested(DataTree<OsStringDisplay, S>& root) {
    return tree<S>(root);
  }

  // ---- the tree ----
  // Read with a stack of open nodes on the heap, so a tree may be as deep as its document is
  // long. A node's fields come through its cursor; its children array is read element by
  // element, each element's node pushed on the stack.
  template <class Node>
  struct Open {
    Node* node;
    Cursor cursor;
    std::uint64_t opened;  // nodes opened before it
    bool in_children = false;
    bool first_child = true;
  };
  // A node's cursor once its three fields have been read in the written order.
  static constexpr std::uint32_t kEveryNodeField = 0b111;
  static constexpr Cursor kNodeOpened{.array = false, .first = false, .seen = kEveryNodeField};

  template <Size S, class Node>
  bool tree(Node& root) {
    constexpr auto& table = Fields<Reflection<std::string, S>>::table;
    static_assert(std::decay_t<decltype(table)>::size == 3, "a node has a name, a size, children");
    std::vector<Open<Node>> stack;
    const auto push = [&](Node& node) {
      Cursor cursor;
      bool open = false;
      if (!open_record(table, cursor, open)) return false;
      if (open) stack.push_back(Open<Node>{.node = &node, .cursor = cursor, .opened = opened_++});
      return true;
    };
    if (!push(root)) return false;
    while (!stack.empty()) {
      if (!content_failed() && whole_node_text<S>(stack)) continue;
      auto& top = stack.back();
      if (top.in_children) {
        bool more = false;
        if (!syntax_.array_next(top.first_child, more)) return false;
        if (more) {
          if (content_failed()) {
            if (!syntax_.skip_value()) return false;
            continue;
          }
          if (!push(add_child(*top.node))) return false;  // `top` may now be gone
          continue;
        }
        end_children(top);
        continue;
      }
      std::size_t index = kEnded;
      if (!next_field(table, top.cursor, index)) return false;
      if (index == kEnded) {
        close_node(stack);
        continue;
      }
      const bool ok = json::with_field(table, index, [&](const auto& f) {
        using Form = FormOf<decltype(f)>;
        if constexpr (std::is_same_v<Form, form::Children>) {
          top.first_child = true;
          return open_sequence(top.in_children);
        } else if constexpr (std::is_same_v<Form, form::Text>) {
          if (!text(scratch_, "a string")) return false;
          set_name(*top.node, scratch_);
          return true;
        } else {
          S size{};
          if (!value(Form{}, size)) return false;
          set_size(*top.node, size);
          return true;
        }
      });
      if (!ok) return false;
    }
    return true;
  }

  // Takes the next piece of the tree at once when the window holds it as the writer writes
  // it: a node's opening (as a new child or at a node just opened), the end of a children
  // array, or the closing brace of a node whose fields are all read. False, with nothing
  // taken, for anything else.
  template <Size S, class Node>
  bool whole_node_text(std::vector<Open<Node>>& stack) {
    auto& top = stack.back();
    const std::string_view window = syntax_.window();
    if (window.empty()) return false;
    if (top.in_children) {
      if (window[0] == ']') {
        syntax_.advance(1);
        end_children(top);
        return true;
      }
      const std::size_t brace = top.first_child ? 0 : 1;
      if (window.size() <= brace + 1 || window[brace] != '{' || (brace == 1 && window[0] != ',')) {
        return false;
      }
      const auto opening = json::match_node_opening(window.substr(brace + 1));
      if (!opening) return false;
      top.first_child = false;
      Node& child = add_child(*top.node);
      set_name(child, opening->name);
      set_size(child, S{opening->size});
      syntax_.advance(brace + 1 + opening->length);
      stack.push_back(Open<Node>{.node = &child,
                                 .cursor = kNodeOpened,
                                 .opened = opened_++,
                                 .in_children = true,
                                 .first_child = true});
      return true;
    }
    if (top.cursor.array) return false;
    if (top.cursor.first) {
      const auto opening = json::match_node_opening(window);
      if (!opening) return false;
      set_name(*top.node, opening->name);
      set_size(*top.node, S{opening->size});
      syntax_.advance(opening->length);
      top.cursor = kNodeOpened;
      top.in_children = true;
      top.first_child = true;
      return true;
    }
    if (top.cursor.seen != kEveryNodeField || window[0] != '}') return false;
    syntax_.advance(1);
    close_node(stack);
    return true;
  }

  // The children array has ended. Growth by doubling leaves up to half of a list unused; the
  // tree is kept for the whole run, so give the slack back when it is large.
  template <class Node>
  static void end_children(Open<Node>& open) {
    open.in_children = false;
    auto& kids = children_of(*open.node);
    if (kids.capacity() - kids.size() > kids.size() / 4 + 2) kids.shrink_to_fit();
  }

  // A node read whole; a chart's tree notes it when it has a child larger than itself.
  template <class Node>
  void close_node(std::vector<Open<Node>>& stack) {
    if constexpr (std::is_same_v<Kind, ForChart>) {
      if (!content_failed()) note_excess(stack);
    }
    stack.pop_back();
  }

  // The rebuild from a reflection checks a node's children before it goes below them, so a
  // node's own excessive child wins over one noted inside its subtree, which was opened later;
  // of two in separate subtrees the first one stays.
  template <class Node>
  void note_excess(const std::vector<Open<Node>>& stack) {
    const auto& top = stack.back();
    if (excess_ && excess_->opened < top.opened) return;
    const auto& node = *top.node;
    for (const auto& child : node.children()) {
      if (!(child.size() > node.size())) continue;
      Excess e{.path = {},
               .size = node.size().get(),
               .child = std::string(child.name().bytes()),
               .child_size = child.size().get(),
               .opened = top.opened};
      for (const auto& open : stack) e.path.emplace_back(open.node->name().bytes());
      excess_ = std::move(e);
      return;
    }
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
      program_version_.reset();
      return syntax_.literal("null");
    }
    program_version_.emplace();
    return top_level_string(*program_version_);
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
  Body<S> take(Body<S>& same, Body<Other>& other, std::uint32_t in_other) {
    if (in_other == 0) return std::move(same);
    auto moved = relabel<S>(std::move(other));
    std::size_t index = 0;
    json::each_field(Fields<Body<S>>::table, [&](const auto& f) {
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
    std::variant<Body<Bytes>, Body<Blocks>, Body<Items>> unit_body;
    if (unit_ == Unit::Blocks) {
      unit_body = take(blocks_, bytes_, body_seen_ & ~body_in_unit_);
    } else if (unit_ == Unit::Items) {
      unit_body = take(items_, bytes_, body_seen_ & ~body_in_unit_);
    } else {
      unit_body = std::move(bytes_);
    }
    if constexpr (std::is_same_v<Kind, AsRecords>) {
      result_ =
          JsonData{.program_version = std::move(program_version_), .body = std::move(unit_body)};
    } else {
      std::visit([&]<Size S>(JsonChartBody<S>& b) { b.excess = excess_text<S>(); }, unit_body);
      result_ = std::move(unit_body);
    }
    return true;
  }

  // The noted excessive child in the words of the rebuild's check, in the document's unit.
  template <Size S>
  std::optional<std::string> excess_text() const {
    if (!excess_) return std::nullopt;
    using Error = reflection::ConversionError<std::string, S>;
    typename Error::ExcessiveChildren e{
        .path = std::deque<std::string>(excess_->path.begin(), excess_->path.end()),
        .size = S{excess_->size},
        .child =
            Reflection<std::string, S>{.name = excess_->child, .size = S{excess_->child_size}}};
    return reflection::to_string(Error{std::move(e)});
  }

  // A node with a child larger than itself: the names from the root down to it, the sizes
  // as read (the unit may come later), and when it was opened.
  struct Excess {
    std::vector<std::string> path;
    std::uint64_t size;
    std::string child;
    std::uint64_t child_size;
    std::uint64_t opened;
  };

  json::Syntax syntax_;
  typename Kind::Result result_;
  std::optional<std::string> program_version_;
  std::uint64_t opened_ = 0;
  std::optional<Excess> excess_;
  std::string key_;
  std::string scratch_;
  Unit unit_ = Unit::Unknown;
  std::optional<std::string> unit_error_;
  std::optional<std::string> content_error_;
  // The body's members as read so far: in the unit those read once the unit said which
  // one it is, in bytes the others.
  Body<Bytes> bytes_;
  Body<Blocks> blocks_;
  Body<Items> items_;
  std::uint32_t body_seen_ = 0;
  std::uint32_t body_in_unit_ = 0;
};

}  // namespace

Expected<JsonData, std::string> read_json_document(int fd) {
  return Reader<AsRecords>(fd).run();
}

Expected<JsonChartDocument, std::string> read_json_chart_document(int fd) {
  return Reader<ForChart>(fd).run();
}

}  // namespace vorn
