// The document writer. It streams straight from the records through one 1 MiB buffer to the
// file descriptor: no document tree is built beside the data tree, and the tree is walked
// with an explicit stack, so a deep tree needs no deep recursion. Every write is checked and
// the first failure stops the writing.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <numeric>

#include <fmt/format.h>

#include "json_data.hpp"
#include "json_data/escape.hpp"
#include "util/fd_write.hpp"
#include "util/utf8.hpp"

namespace vorn {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

class FdSink {
 public:
  explicit FdSink(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {}

  void append(const char* data, std::size_t size) {
    if (size > kBufferSize - used_) {
      flush();
      if (size >= kBufferSize) {
        write_out(data, size);
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  void number(std::uint64_t value) {
    char digits[20];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    append(digits, static_cast<std::size_t>(end - digits));
  }
  void string(std::string_view text) { json::append_escaped(*this, text); }

  void flush() {
    write_out(buffer_.get(), used_);
    used_ = 0;
  }
  bool failed() const { return error_ != 0; }
  // Worded like the system's own message for the error, with its number.
  std::string error_text() const {
    return fmt::format("{} (os error {})", std::strerror(error_), error_);
  }

 private:
  void write_out(const char* data, std::size_t size) {
    if (error_ == 0) error_ = write_fully(fd_, std::string_view(data, size));
  }

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
};

// The two kinds of tree the writer walks: a document's own, and a scanned one whose names
// were checked to be UTF-8.
template <Size S>
std::string_view name_of(const Reflection<std::string, S>& node) {
  return node.name;
}
template <Size S>
S size_of(const Reflection<std::string, S>& node) {
  return node.size;
}
template <Size S>
const auto& children_of(const Reflection<std::string, S>& node) {
  return node.children;
}
template <Size S>
std::string_view name_of(const DataTree<OsStringDisplay, S>& node) {
  return node.name().bytes();
}
template <Size S>
S size_of(const DataTree<OsStringDisplay, S>& node) {
  return node.size();
}
template <Size S>
const auto& children_of(const DataTree<OsStringDisplay, S>& node) {
  return node.children();
}

template <class Node>
void write_node_head(FdSink& out, const Node& node) {
  out.append(R"({"name":)");
  out.string(name_of(node));
  out.append(R"(,"size":)");
  out.number(size_of(node).get());
  out.append(R"(,"children":[)");
}

template <class Node>
void write_tree(FdSink& out, const Node& root) {
  struct Frame {
    const Node* node;
    std::size_t next;
  };
  std::vector<Frame> stack;
  write_node_head(out, root);
  stack.push_back({&root, 0});
  while (!stack.empty()) {
    auto& top = stack.back();
    const auto& children = children_of(*top.node);
    if (top.next < children.size()) {
      if (top.next > 0) out.append(",", 1);
      const auto* child = &children[top.next++];
      write_node_head(out, *child);
      stack.push_back({child, 0});
    } else {
      out.append("]}", 2);
      stack.pop_back();
    }
    // A failed output cannot recover; stop walking a large tree for nothing.
    if (out.failed()) return;
  }
}

// Returns false on a path that is not valid UTF-8 (nothing of that path is written).
template <Size S>
bool write_details(FdSink& out, const std::vector<ReflectionEntry<S>>& details) {
  const auto before = [&](std::size_t a, std::size_t b) {
    const auto& x = details[a];
    const auto& y = details[b];
    return x.ino != y.ino ? x.ino < y.ino : x.dev < y.dev;
  };
  std::vector<std::size_t> order(details.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (!std::is_sorted(order.begin(), order.end(), before)) {
    std::sort(order.begin(), order.end(), before);
  }
  out.append(R"("details":[)");
  bool first = true;
  for (const auto i : order) {
    const auto& e = details[i];
    if (!first) out.append(",", 1);
    first = false;
    out.append(R"({"ino":)");
    out.number(e.ino);
    out.append(R"(,"dev":)");
    out.number(e.dev);
    out.append(R"(,"size":)");
    out.number(e.size.get());
    out.append(R"(,"links":)");
    out.number(e.links);
    out.append(R"(,"paths":[)");
    for (std::size_t p = 0; p < e.paths.size(); ++p) {
      if (!is_valid_utf8(e.paths[p])) return false;
      if (p > 0) out.append(",", 1);
      out.string(e.paths[p]);
    }
    out.append("]}", 2);
  }
  out.append("]", 1);
  return true;
}

template <Size S>
void write_summary(FdSink& out, const Summary<S>& s) {
  out.append(R"({"inodes":)");
  out.number(s.inodes);
  out.append(R"(,"exclusive_inodes":)");
  out.number(s.exclusive_inodes);
  out.append(R"(,"all_links":)");
  out.number(s.all_links);
  out.append(R"(,"detected_links":)");
  out.number(s.detected_links);
  out.append(R"(,"exclusive_links":)");
  out.number(s.exclusive_links);
  out.append(R"(,"shared_size":)");
  out.number(s.shared_size.get());
  out.append(R"(,"exclusive_shared_size":)");
  out.number(s.exclusive_shared_size.get());
  out.append("}", 1);
}

template <Size S, class Tree>
bool write_body(FdSink& out, const Tree& tree, const JsonShared<S>& shared) {
  out.append(std::is_same_v<S, Bytes> ? R"(,"unit":"bytes")" : R"(,"unit":"blocks")");
  out.append(R"(,"tree":)");
  write_tree(out, tree);
  if (shared.empty()) return true;
  out.append(R"(,"shared":{)");
  const bool details = shared.details && !shared.details->empty();
  if (details && !write_details(out, *shared.details)) return false;
  if (shared.summary && !shared.summary->empty()) {
    if (details) out.append(",", 1);
    out.append(R"("summary":)");
    write_summary(out, *shared.summary);
  }
  out.append("}", 1);
  return true;
}

template <Size S, class Tree>
Expected<void, std::string> write_document(int fd, const std::optional<std::string>& version,
                                           const Tree& tree, const JsonShared<S>& shared) {
  FdSink out(fd);
  out.append(R"({"schema-version":)");
  out.string(kSchemaVersion);
  out.append(R"(,"vorn":)");
  if (version) {
    out.string(*version);
  } else {
    out.append("null");
  }
  const bool paths_ok = write_body(out, tree, shared);
  if (paths_ok) out.append("}", 1);
  out.flush();
  if (out.failed()) return unexpected(out.error_text());
  if (!paths_ok) return unexpected(std::string("path contains invalid UTF-8 characters"));
  return {};
}

}  // namespace

Expected<void, std::string> write_json_document(int fd, const JsonData& data) {
  return std::visit(
      [&](const auto& body) {
        return write_document(fd, data.program_version, body.tree, body.shared);
      },
      data.body);
}

template <Size S>
Expected<void, std::string> write_scan_document(int fd, const DataTree<OsStringDisplay, S>& tree,
                                                const JsonShared<S>& shared) {
  return write_document(fd, std::string(kProgramVersion), tree, shared);
}

template Expected<void, std::string> write_scan_document(int,
                                                         const DataTree<OsStringDisplay, Bytes>&,
                                                         const JsonShared<Bytes>&);
template Expected<void, std::string> write_scan_document(int,
                                                         const DataTree<OsStringDisplay, Blocks>&,
                                                         const JsonShared<Blocks>&);

}  // namespace vorn
