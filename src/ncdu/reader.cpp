// The export reader.
//
// An export is `[major, minor, {metadata}, root]`, a directory being an array of its info
// object followed by its entries (a subdirectory as another array, anything else as an info
// object). It is read in one pass through the document reader's syntax layer, with strings
// taken as bytes: names are whatever the file system held, and ncdu writes bytes that are not
// UTF-8 as they are. The open directories are kept on the heap, one frame each, so nesting
// costs memory in proportion to the input that opened it and never stack.
//
// A frame sums its entries as they end, with a check against wrapping: a directory's size is
// never taken from the export (gdu writes none), only its own entry's. Below the depth limit
// no node is made at all; a directory there only adds its total to its parent, as the scanner
// folds the levels it does not show. Entries left out by an exclusion count nothing and are
// dropped, as a scan with that exclusion drops them; a mount point left out by
// one-file-system stays as an empty leaf, as a scan shows it.
//
// Faults are reported where they are met, with the line and column, and end the reading:
// nothing is drawn from a faulty export.
#include "ncdu/reader.hpp"

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "fs_tree_builder/directory.hpp"
#include "json_data/syntax.hpp"
#include "util/utf8.hpp"

namespace vorn::ncdu {
namespace {

using json::Number;
using json::Strings;

// Why an entry was not scanned: not at all, left out by an exclusion (ncdu's "pattern" and
// everything that is not another file system), or another file system.
enum class Exclusion { None, LeftOut, OtherFileSystem };

// The keys the reader uses; every other key is skipped.
enum Key : unsigned {
  kName,
  kAsize,
  kDsize,
  kDev,
  kIno,
  kNlink,
  kHlnkc,
  kReadError,
  kExcluded,
  kOther
};

Key key_of(std::string_view key) {
  switch (key.size()) {
    case 3:
      if (key == "dev") return kDev;
      if (key == "ino") return kIno;
      break;
    case 4:
      if (key == "name") return kName;
      break;
    case 5:
      if (key == "asize") return kAsize;
      if (key == "dsize") return kDsize;
      if (key == "nlink") return kNlink;
      if (key == "hlnkc") return kHlnkc;
      break;
    case 8:
      if (key == "excluded") return kExcluded;
      break;
    case 10:
      if (key == "read_error") return kReadError;
      break;
    default:
      break;
  }
  return kOther;
}

// What the value of each key must be, for the message of a value of another kind.
constexpr std::string_view kExpected[] = {"a string for `name`",    "u64 for `asize`",
                                          "u64 for `dsize`",        "u64 for `dev`",
                                          "u64 for `ino`",          "u64 for `nlink`",
                                          "a boolean for `hlnkc`",  "a boolean for `read_error`",
                                          "a string for `excluded`"};

// Appends one more component to a path, as the scanner joins a name to its directory's path.
void append_component(std::string& path, std::string_view name) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
}

// One info object.
struct Info {
  std::string name;
  EntrySizes sizes;
  bool read_error = false;
  std::optional<DeviceNumber> dev;
  std::optional<std::uint64_t> ino;
  std::optional<std::uint64_t> nlink;
  bool hlnkc = false;
  Exclusion excluded = Exclusion::None;
};

template <class Measure, bool kLinks>
class Reader {
 public:
  using S = typename Measure::Size;
  using Tree = DataTree<OsStringDisplay, S>;

  Reader(int fd, std::uint64_t max_depth) : syntax_(fd, Strings::Bytes), max_depth_(max_depth) {
    if constexpr (kLinks) import_.links.emplace();
  }

  Expected<Import<S>, RuntimeError> run() && {
    if (!document()) {
      if (overflow_) return unexpected(RuntimeError{InvalidInputReflection{*overflow_}});
      return unexpected(RuntimeError{DeserializationFailure{*syntax_.error()}});
    }
    if constexpr (kLinks) settle_links();
    return std::move(import_);
  }

 private:
  // One directory being read.
  struct Open {
    std::string name;
    S total{};  // its own size and its entries' so far
    DeviceNumber dev = 0;
    std::uint64_t level = 1;  // the root is level 1
    std::vector<Tree> children;
    std::size_t path_length = 0;  // with kLinks: the length of path_ above this directory
    bool first = false;           // the array's state: its info object has been read
  };

  bool fail(std::string_view message) { return syntax_.fail_here(message); }

  // Consumes a value of the wrong kind and fails, naming what it was.
  bool wrong_type(std::string_view expected) {
    std::string description;
    if (!syntax_.describe_value(description)) return false;
    return fail(fmt::format("invalid type: {}, expected {}", description, expected));
  }

  // ---- values ----
  bool unsigned_number(std::uint64_t& out, std::string_view what) {
    const int c = syntax_.skip_ws();
    if (c != '-' && !(c >= '0' && c <= '9')) return wrong_type(what);
    Number n;
    if (!syntax_.number(n)) return false;
    if (n.kind == Number::Kind::Unsigned) {
      out = n.u;
      return true;
    }
    if (n.kind == Number::Kind::Signed) {
      return fail(fmt::format("invalid value: {}, expected {}", json::describe(n), what));
    }
    return fail(fmt::format("invalid type: {}, expected {}", json::describe(n), what));
  }

  bool boolean(bool& out, std::string_view what) {
    const int c = syntax_.skip_ws();
    if (c == 't') {
      out = true;
      return syntax_.literal("true");
    }
    if (c == 'f') {
      out = false;
      return syntax_.literal("false");
    }
    return wrong_type(what);
  }

  bool text(std::string& out, std::string_view what) {
    if (syntax_.skip_ws() != '"') return wrong_type(what);
    syntax_.bump();
    return syntax_.string_body(out);
  }

  // The value of `key` in an info object.
  bool member(Key key, Info& info) {
    const std::string_view what = key == kOther ? std::string_view() : kExpected[key];
    std::uint64_t number = 0;
    switch (key) {
      case kName:
        return text(info.name, what);
      case kAsize:
        return unsigned_number(info.sizes.asize, what);
      case kDsize:
        return unsigned_number(info.sizes.dsize, what);
      case kDev:
        if (!unsigned_number(number, what)) return false;
        info.dev = number;
        return true;
      case kIno:
        if (!unsigned_number(number, what)) return false;
        info.ino = number;
        return true;
      case kNlink:
        if (!unsigned_number(number, what)) return false;
        info.nlink = number;
        return true;
      case kHlnkc:
        return boolean(info.hlnkc, what);
      case kReadError:
        return boolean(info.read_error, what);
      case kExcluded:
        if (!text(scratch_, what)) return false;
        // ncdu 1.18 writes "othfs" for what its format calls "otherfs", and reads both.
        info.excluded = scratch_ == "otherfs" || scratch_ == "othfs" ? Exclusion::OtherFileSystem
                                                                     : Exclusion::LeftOut;
        return true;
      case kOther:
        break;
    }
    return syntax_.skip_value();
  }

  // At '{' (peeked): the whole info object.
  bool info_object(Info& info) {
    syntax_.enter();
    bool first = true, more = true;
    unsigned seen = 0;
    for (;;) {
      if (!syntax_.object_next_key(first, more, key_)) return false;
      if (!more) break;
      if (!syntax_.object_colon()) return false;
      const Key key = key_of(key_);
      if (key != kOther) {
        if (seen & (1u << key)) return fail(fmt::format("duplicate field `{}`", key_));
        seen |= 1u << key;
      }
      if (!member(key, info)) return false;
    }
    if (!(seen & (1u << kName))) return fail("missing field `name`");
    return true;
  }

  // Just after a directory's '[': its info object, the array's first element.
  bool directory_info(Info& info) {
    bool first = true, more = true;
    if (!syntax_.array_next(first, more)) return false;
    if (!more) return fail("a directory without its info object");
    if (syntax_.skip_ws() != '{') return wrong_type("a directory's info object");
    return info_object(info);
  }

  // The rest of an excluded directory's array, whose entries count nothing.
  bool skip_entries() {
    bool first = false, more = true;
    for (;;) {
      if (!syntax_.array_next(first, more)) return false;
      if (!more) return true;
      if (!syntax_.skip_value()) return false;
    }
  }

  // ---- sizes ----
  // Adds a finished entry's size to the directory that holds it.
  bool add(Open& parent, S size) {
    if (parent.total.get() > UINT64_MAX - size.get()) {
      std::string path;
      for (const Open& open : stack_) path = fs_scan::join_path(path, open.name);
      overflow_ = fmt::format("the sizes in {} add up to more than {}", quoted(path), UINT64_MAX);
      return fail("");
    }
    parent.total += size;
    return true;
  }

  void record_link(const Info& info, S size, const Open& parent) {
    if (!info.ino) return;
    const DeviceNumber dev = info.dev.value_or(parent.dev);
    if (info.nlink) {
      if (*info.nlink < 2) return;
      (void)import_.links->add(*info.ino, dev, size, *info.nlink,
                               fs_scan::join_path(path_, info.name));
    } else if (info.hlnkc) {
      // No link count: settled from the paths met once all are known (settle_links).
      (void)uncounted_.add(*info.ino, dev, size, 0, fs_scan::join_path(path_, info.name));
    }
  }

  // An entry that is no directory, or an excluded directory; nothing is left open.
  bool leaf(Info info) {
    if (info.excluded == Exclusion::LeftOut) return true;
    Open& parent = stack_.back();
    S size{};
    if (info.excluded == Exclusion::None) {
      info.sizes.measured = !info.read_error;
      size = Measure::of(info.sizes);
      if constexpr (kLinks) {
        record_link(info, size, parent);
      }
    }
    if (!add(parent, size)) return false;
    if (parent.level < max_depth_) {
      parent.children.push_back(Tree::file(OsStringDisplay(std::move(info.name)), size));
    }
    return true;
  }

  void open(Info info, std::uint64_t level, DeviceNumber parent_dev) {
    const bool carries = info.sizes.asize != 0 || info.sizes.dsize != 0 || info.dev;
    info.sizes.measured = !info.read_error || carries;
    const bool joined = level == 1 && !carries && !info.read_error && info.name == "(total)";
    if (joined) joined_root_ = true;
    Open frame{.name = std::move(info.name),
               .total = joined ? S{} : Measure::of(info.sizes),
               .dev = info.dev.value_or(parent_dev),
               .level = level};
    if constexpr (kLinks) {
      frame.path_length = path_.size();
      // The root's own name is not part of the recorded paths (Import::tree).
      if (level > 1) append_component(path_, frame.name);
    }
    stack_.push_back(std::move(frame));
  }

  // The innermost directory has ended: its node goes to its parent (or becomes the tree).
  bool close() {
    Open frame = std::move(stack_.back());
    stack_.pop_back();
    if constexpr (kLinks) path_.resize(frame.path_length);
    if (stack_.empty()) {
      import_.root_name = directory_name(std::move(frame.name));
      import_.tree = Tree::from_parts(OsStringDisplay(), frame.total, std::move(frame.children));
      return true;
    }
    Open& parent = stack_.back();
    if (!add(parent, frame.total)) return false;
    if (parent.level >= max_depth_) return true;
    // A directory at the depth limit holds no nodes: it is a leaf of its whole size.
    auto& kids = frame.children;
    // Growth by doubling leaves up to half of a list unused; the tree is kept for the whole
    // run, so give the slack back when it is large.
    if (kids.capacity() - kids.size() > kids.size() / 4 + 2) kids.shrink_to_fit();
    parent.children.push_back(
        Tree::from_parts(directory_name(std::move(frame.name)), frame.total, std::move(kids)));
    return true;
  }

  // The format tells directories from everything else, and the chart colours them.
  static OsStringDisplay directory_name(std::string name) {
    OsStringDisplay out(std::move(name));
    out.set_kind(FileKind::Directory);
    return out;
  }

  // ---- the tree ----
  // At the root's '[' (peeked).
  bool tree() {
    syntax_.enter();
    Info root;
    if (!directory_info(root)) return false;
    if (root.excluded != Exclusion::None) {
      // A root left out measures as nothing; its entries are not read.
      if (!skip_entries()) return false;
      import_.root_name = directory_name(std::move(root.name));
      return true;
    }
    open(std::move(root), 1, 0);
    while (!stack_.empty()) {
      Open& top = stack_.back();
      bool more = true;
      if (!syntax_.array_next(top.first, more)) return false;
      if (!more) {
        if (!close()) return false;
        continue;
      }
      const int c = syntax_.skip_ws();
      Info info;
      if (c == '{') {
        if (!info_object(info) || !leaf(std::move(info))) return false;
      } else if (c == '[') {
        syntax_.enter();
        if (!directory_info(info)) return false;
        if (info.excluded != Exclusion::None) {
          if (!skip_entries() || !leaf(std::move(info))) return false;
        } else {
          open(std::move(info), top.level + 1, top.dev);  // `top` may now be gone
        }
      } else {
        return wrong_type("an entry (an info object or a directory array)");
      }
    }
    return true;
  }

  // ---- the document ----
  // The next element of the top-level array, which must be there.
  bool element(bool& first, std::string_view what) {
    bool more = true;
    if (!syntax_.array_next(first, more)) return false;
    if (!more) return fail(fmt::format("the export ends before its {}", what));
    return true;
  }

  bool document() {
    const int c = syntax_.skip_ws();
    if (c < 0) return syntax_.fail_peek("EOF while parsing a value");
    if (c != '[') return wrong_type("an ncdu export (an array)");
    syntax_.enter();
    bool first = true;
    std::uint64_t major = 0, minor = 0;
    if (!element(first, "major version") || !unsigned_number(major, "the major version")) {
      return false;
    }
    if (major != 1) {
      return fail(fmt::format("incompatible major format version {}, expected 1", major));
    }
    if (!element(first, "minor version") || !unsigned_number(minor, "the minor version") ||
        !element(first, "metadata")) {
      return false;
    }
    if (syntax_.skip_ws() != '{') return wrong_type("the metadata object");
    if (!syntax_.skip_value() || !element(first, "root directory")) return false;
    if (syntax_.skip_ws() != '[') return wrong_type("the root directory (an array)");
    if (!tree()) return false;
    bool more = true;
    if (!syntax_.array_next(first, more)) return false;
    if (more) return syntax_.fail_peek("trailing elements after the root directory");
    if (syntax_.skip_ws() >= 0) return syntax_.fail_peek("trailing characters");
    if (syntax_.read_error() != 0) return fail("");
    return true;
  }

  // A file whose link count the export does not give has as many links as paths were met,
  // and is no shared file when only one was: its other links, if any, are unknown. The files
  // met through more paths than their given link count are told.
  void settle_links() {
    auto& links = *import_.links;
    uncounted_.for_each([&](const InodeKey& key, const Value<S>& value) {
      if (value.paths.size() < 2) return;
      import_.link_counts_known = false;
      for (const std::string& path : value.paths) {
        (void)links.add(key.ino, key.dev, value.size, value.paths.size(), path);
      }
    });
    auto excess = links.raise_links_to_paths();
    // Named as the scan names them: below a joined root, from the path arguments.
    if (!joined_root_) {
      for (ExcessPaths& e : excess) e.path = fs_scan::join_path(import_.root_name.bytes(), e.path);
    }
    import_.excess = std::move(excess);
  }

  json::Syntax syntax_;
  std::uint64_t max_depth_;
  std::vector<Open> stack_;
  // With kLinks: the path of the innermost directory, below the root.
  std::string path_;
  std::string key_;
  std::string scratch_;
  std::optional<std::string> overflow_;
  bool joined_root_ = false;
  Import<S> import_;
  // With kLinks: the files that carry "hlnkc" but no link count. A small list: it is only
  // filled from exports that predate link counts, or gdu's.
  HardlinkList<S> uncounted_{2, process_hash_seed()};
};

}  // namespace

template <class Measure, bool kLinks>
Expected<Import<typename Measure::Size>, RuntimeError> read_export(int fd,
                                                                   std::uint64_t max_depth) {
  return Reader<Measure, kLinks>(fd, max_depth).run();
}

VORN_NCDU_READ(, ApparentSizeOf)
VORN_NCDU_READ(, BlockSizeOf)
VORN_NCDU_READ(, BlockCountOf)
VORN_NCDU_READ(, ItemCountOf)

}  // namespace vorn::ncdu
