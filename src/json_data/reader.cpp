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
#include <algorithm>
#include <initializer_list>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "json_data.hpp"
#include "json_data/syntax.hpp"
#include "util/utf8.hpp"

namespace vorn {
namespace {

using json::Number;

enum class Unit { Unknown, Bytes, Blocks, Items };

template <Size To, Size From>
Reflection<std::string, To> relabel(Reflection<std::string, From>&& tree) {
  Reflection<std::string, To> out{std::move(tree.name), To{tree.size.get()}, {}};
  out.children.reserve(tree.children.size());
  for (auto& child : tree.children) out.children.push_back(relabel<To>(std::move(child)));
  return out;
}

template <Size To, Size From>
JsonShared<To> relabel(JsonShared<From>&& shared) {
  JsonShared<To> out;
  if (shared.details) {
    out.details.emplace();
    for (auto& e : *shared.details) {
      out.details->push_back(
          ReflectionEntry<To>{e.ino, e.dev, To{e.size.get()}, e.links, std::move(e.paths)});
    }
  }
  if (shared.summary) {
    const auto& s = *shared.summary;
    out.summary = Summary<To>{s.inodes,
                              s.exclusive_inodes,
                              s.all_links,
                              s.detected_links,
                              s.exclusive_links,
                              To{s.shared_size.get()},
                              To{s.exclusive_shared_size.get()}};
  }
  return out;
}

// The tree or shared part read so far, as the unit finally says.
template <Size S, template <Size> class Part, class Slot>
Part<S> take(Slot& slot) {
  return std::visit(
      [](auto& part) -> Part<S> {
        using Read = std::remove_cvref_t<decltype(part)>;
        if constexpr (std::is_same_v<Read, std::monostate>) {
          return Part<S>{};
        } else if constexpr (std::is_same_v<Read, Part<S>>) {
          return std::move(part);
        } else {
          return relabel<S>(std::move(part));
        }
      },
      slot);
}

template <Size S>
using NamedTree = Reflection<std::string, S>;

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

  // A record given as an object (keys in any order, unknown ones skipped) or as an array of
  // its values in field order. `field(i)` reads the value of field i.
  template <class Field>
  bool record(std::string_view name, std::initializer_list<std::string_view> fields, bool required,
              Field field) {
    if (content_failed()) return syntax_.skip_value();
    const int c = syntax_.skip_ws();
    if (c == '{') {
      if (!syntax_.enter()) return false;
      std::uint32_t seen = 0;
      bool first = true, more = true;
      while (true) {
        if (!syntax_.object_next_key(first, more, key_)) return false;
        if (!more) break;
        if (!syntax_.object_colon()) return false;
        const auto it = std::find_if(fields.begin(), fields.end(), [&](std::string_view f) {
          return f.size() == key_.size() && f[0] == key_[0] && f == key_;
        });
        if (it == fields.end() || content_failed()) {
          if (!syntax_.skip_value()) return false;
          continue;
        }
        const auto index = static_cast<std::size_t>(it - fields.begin());
        if (seen & (1u << index)) {
          note(fmt::format("duplicate field `{}`", *it));
          if (!syntax_.skip_value()) return false;
          continue;
        }
        seen |= 1u << index;
        if (!field(index)) return false;
      }
      syntax_.leave();
      if (required && !content_failed()) {
        std::size_t index = 0;
        for (const auto f : fields) {
          if (!(seen & (1u << index++))) return note(fmt::format("missing field `{}`", f));
        }
      }
      return true;
    }
    if (c == '[') {
      if (!syntax_.enter()) return false;
      std::size_t count = 0;
      bool first = true, more = true;
      while (true) {
        if (!syntax_.array_next(first, more)) return false;
        if (!more) break;
        const bool ok =
            count < fields.size() && !content_failed() ? field(count) : syntax_.skip_value();
        if (!ok) return false;
        ++count;
      }
      syntax_.leave();
      if (content_failed()) return true;
      if (count < fields.size()) {
        return note(fmt::format("invalid length {}, expected struct {} with {} elements", count,
                                name, fields.size()));
      }
      if (count > fields.size()) {
        return note(fmt::format("invalid length {}, expected {} elements in sequence", count,
                                fields.size()));
      }
      return true;
    }
    std::string description;
    if (!syntax_.describe_value(description)) return false;
    return note_type(description, fmt::format("struct {}", name));
  }

  // A list; `element()` reads one element.
  template <class Element>
  bool sequence(Element element) {
    if (content_failed()) return syntax_.skip_value();
    if (syntax_.skip_ws() != '[') {
      std::string description;
      if (!syntax_.describe_value(description)) return false;
      return note_type(description, "a sequence");
    }
    if (!syntax_.enter()) return false;
    bool first = true, more = true;
    while (true) {
      if (!syntax_.array_next(first, more)) return false;
      if (!more) break;
      if (!(content_failed() ? syntax_.skip_value() : element())) return false;
    }
    syntax_.leave();
    return true;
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
  bool word(std::size_t& out) {
    std::uint64_t v = 0;
    if (!unsigned_number(v, "usize")) return false;
    out = static_cast<std::size_t>(v);
    return true;
  }
  template <Size S>
  bool size(S& out) {
    return unsigned_number(out.value, "u64");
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

  // null means absent; anything else is read by `some()` after `make()` created the value.
  template <class Make, class Some>
  bool optional(Make make, Some some) {
    if (content_failed()) return syntax_.skip_value();
    if (syntax_.skip_ws() == 'n') return syntax_.literal("null");
    make();
    return some();
  }

  template <Size S>
  bool node(Reflection<std::string, S>& out) {
    return record("Reflection", {"name", "size", "children"}, true, [&](std::size_t i) {
      switch (i) {
        case 0:
          return text(out.name, "a string");
        case 1:
          return size(out.size);
        default: {
          const bool ok = sequence([&] {
            out.children.emplace_back();
            return node(out.children.back());
          });
          // Growth by doubling leaves up to half of a list unused; the tree is kept for the
          // whole run, so give the slack back when it is large.
          auto& kids = out.children;
          if (kids.capacity() - kids.size() > kids.size() / 4 + 2) kids.shrink_to_fit();
          return ok;
        }
      }
    });
  }

  template <Size S>
  bool entry(ReflectionEntry<S>& out) {
    const bool ok = record("ReflectionEntry", {"ino", "dev", "size", "links", "paths"}, true,
                           [&](std::size_t i) {
                             switch (i) {
                               case 0:
                                 return unsigned_number(out.ino, "u64");
                               case 1:
                                 return unsigned_number(out.dev, "u64");
                               case 2:
                                 return size(out.size);
                               case 3:
                                 return unsigned_number(out.links, "u64");
                               default:
                                 return sequence([&] {
                                   out.paths.emplace_back();
                                   return text(out.paths.back(), "path string");
                                 });
                             }
                           });
    // A set of paths: repeats collapse.
    std::sort(out.paths.begin(), out.paths.end());
    out.paths.erase(std::unique(out.paths.begin(), out.paths.end()), out.paths.end());
    return ok;
  }

  template <Size S>
  bool summary(Summary<S>& s) {
    return record("Summary",
                  {"inodes", "exclusive_inodes", "all_links", "detected_links", "exclusive_links",
                   "shared_size", "exclusive_shared_size"},
                  true, [&](std::size_t i) {
                    switch (i) {
                      case 0:
                        return word(s.inodes);
                      case 1:
                        return word(s.exclusive_inodes);
                      case 2:
                        return unsigned_number(s.all_links, "u64");
                      case 3:
                        return word(s.detected_links);
                      case 4:
                        return word(s.exclusive_links);
                      case 5:
                        return size(s.shared_size);
                      default:
                        return size(s.exclusive_shared_size);
                    }
                  });
  }

  template <Size S>
  bool shared(JsonShared<S>& out) {
    return record("JsonShared", {"details", "summary"}, false, [&](std::size_t i) {
      if (i == 0) {
        return optional([&] { out.details.emplace(); },
                        [&] {
                          return sequence([&] {
                            out.details->emplace_back();
                            return entry(out.details->back());
                          });
                        });
      }
      return optional([&] { out.summary.emplace(); }, [&] { return summary(*out.summary); });
    });
  }

  // ---- the top level ----
  bool schema_version() {
    const int c = syntax_.skip_ws();
    if (c == '[' || c == '{') {
      return syntax_.fail_peek(
          fmt::format("invalid type: {}, expected a string", c == '[' ? "sequence" : "map"));
    }
    std::string description;
    if (c != '"') {
      if (!syntax_.describe_value(description)) return false;
      return syntax_.fail_here(fmt::format("invalid type: {}, expected a string", description));
    }
    syntax_.bump();
    if (!syntax_.string_body(scratch_)) return false;
    if (scratch_ != kSchemaVersion) {
      return syntax_.fail_here(fmt::format("InvalidSchema: {}: input schema is not {}",
                                           quoted(scratch_), quoted(kSchemaVersion)));
    }
    return true;
  }

  bool program_version() {
    const int c = syntax_.skip_ws();
    if (c == 'n') {
      result_.program_version.reset();
      return syntax_.literal("null");
    }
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
    result_.program_version.emplace();
    return syntax_.string_body(*result_.program_version);
  }

  bool unit() {
    if (unit_error_) return syntax_.skip_value();
    if (unit_ != Unit::Unknown) {
      unit_error_ = "duplicate field `unit`";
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
    if (scratch_ == "bytes") {
      unit_ = Unit::Bytes;
    } else if (scratch_ == "blocks") {
      unit_ = Unit::Blocks;
    } else if (scratch_ == "items") {
      unit_ = Unit::Items;
    } else {
      unit_error_ =
          fmt::format("unknown variant `{}`, expected one of `bytes`, `blocks`, `items`", scratch_);
    }
    return true;
  }

  template <class Slot, class Read>
  bool body_member(std::string_view key, bool& seen, Slot& slot, Read read) {
    if (content_failed()) return syntax_.skip_value();
    if (seen) {
      note(fmt::format("duplicate field `{}`", key));
      return syntax_.skip_value();
    }
    seen = true;
    if (unit_ == Unit::Blocks) return read(slot.template emplace<2>());
    if (unit_ == Unit::Items) return read(slot.template emplace<3>());
    return read(slot.template emplace<1>());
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
    if (!syntax_.enter()) return false;
    bool first = true, more = true;
    bool schema_seen = false, version_seen = false, tree_seen = false, shared_seen = false;
    while (true) {
      if (!syntax_.object_next_key(first, more, key_)) return false;
      if (!more) break;
      if (key_ == "schema-version" || key_ == "vorn") {
        const bool schema = key_ == "schema-version";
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
      if (key_ == "unit") {
        ok = unit();
      } else if (key_ == "tree") {
        ok = body_member("tree", tree_seen, tree_, [&](auto& t) { return node(t); });
      } else if (key_ == "shared") {
        ok = body_member("shared", shared_seen, shared_, [&](auto& s) { return shared(s); });
      } else {
        ok = syntax_.skip_value();
      }
      if (!ok) return false;
    }
    syntax_.leave();
    const auto end = syntax_.consumed();
    if (!schema_seen) return syntax_.fail_at(end, "missing field `schema-version`");
    if (unit_error_) return syntax_.fail_at(end, *unit_error_);
    if (unit_ == Unit::Unknown) return syntax_.fail_at(end, "missing field `unit`");
    if (content_error_) return syntax_.fail_at(end, *content_error_);
    if (!tree_seen) return syntax_.fail_at(end, "missing field `tree`");
    if (syntax_.skip_ws() >= 0) return syntax_.fail_peek("trailing characters");
    if (syntax_.read_error() != 0) return syntax_.fail_here("");
    if (unit_ == Unit::Blocks) {
      result_.body =
          JsonTree<Blocks>{take<Blocks, NamedTree>(tree_), take<Blocks, JsonShared>(shared_)};
    } else if (unit_ == Unit::Items) {
      result_.body =
          JsonTree<Items>{take<Items, NamedTree>(tree_), take<Items, JsonShared>(shared_)};
    } else {
      result_.body =
          JsonTree<Bytes>{take<Bytes, NamedTree>(tree_), take<Bytes, JsonShared>(shared_)};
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
  std::variant<std::monostate, Reflection<std::string, Bytes>, Reflection<std::string, Blocks>,
               Reflection<std::string, Items>>
      tree_;
  std::variant<std::monostate, JsonShared<Bytes>, JsonShared<Blocks>, JsonShared<Items>> shared_;
};

}  // namespace

Expected<JsonData, std::string> read_json_document(int fd) {
  return Reader(fd).run();
}

}  // namespace vorn
