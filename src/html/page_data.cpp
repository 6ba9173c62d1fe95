/*
 * Writes tree nodes as one flat run of JSON values: name, size, number of children and, when a
 * change is given, its delta and mark. Nodes go out in preorder, so the child counts alone carry
 * the nesting. NodeRecords::children walks a range of one node's children and hands each node it
 * meets to append_record, which writes that node and nothing below it.
 */
#include "html/page_data.hpp"

#include <charconv>
#include <vector>

#include "html/page_text.hpp"
#include "util/utf8.hpp"

namespace vorn::html {
namespace {

// Printable ASCII is shown as it is; anything else is looked at more closely.
bool plain_ascii(std::string_view bytes) {
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F) return false;
  }
  return true;
}

void append_name(std::string& out, std::string_view bytes) {
  if (plain_ascii(bytes)) {
    append_script_string(out, bytes);
    return;
  }
  // A name that shown_name leaves alone is written as one string; an altered one becomes a pair,
  // the shown form and then the quoted form.
  const std::string shown = shown_name(bytes);
  if (shown == bytes) {
    append_script_string(out, bytes);
    return;
  }
  out += '[';
  append_script_string(out, shown);
  out += ',';
  // The quoted form is valid UTF-8 too: every byte that is not is written as \xHH.
  append_script_string(out, quoted(bytes));
  out += ']';
}

void append_number(std::string& out, std::uint64_t value, bool negative = false) {
  // A JavaScript number holds every integer exactly only up to 2^53, so a larger value goes out as
  // a string: 9007199254740993 is quoted to keep its last digit.
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  // Room for a sign and the 20 digits of the largest 64-bit value, so the conversion cannot run
  // out of space.
  char digits[24];
  char* at = digits;
  if (negative) *at++ = '-';
  const auto end = std::to_chars(at, digits + sizeof digits, value).ptr;
  const bool exact = value <= kExact;
  if (!exact) out += '"';
  out.append(digits, static_cast<std::size_t>(end - digits));
  if (!exact) out += '"';
}

}  // namespace

template <Size S>
void append_record(std::string& out, const DataTree<OsStringDisplay, S>& node, bool first,
                   const ChangeOf<S>* change) {
  if (!first) out += ',';
  append_name(out, node.name().bytes());
  out += ',';
  append_number(out, node.size().get());
  out += ',';
  append_number(out, node.children().size());
  if (change != nullptr) {
    const NodeChange c = (*change)(node);
    const bool negative = c.delta < 0;
    // The magnitude of the most negative delta is 2^63, which no int64 holds.
    const std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(c.delta) + 1 : static_cast<std::uint64_t>(c.delta);
    out += ',';
    append_number(out, magnitude, negative);
    out += ',';
    // Written as a single digit, which holds only while the mark's value stays within 0 to 9.
    out += static_cast<char>('0' + static_cast<int>(c.mark));
  }
}

template <Size S>
void NodeRecords<S>::children(const Frame&, const Node& node, std::size_t first, std::size_t last,
                              std::string& out) const {
  struct Open {
    const Node* node;
    std::size_t next;
  };
  // An explicit stack keeps a deep tree from using up the call stack. A child a holding b and c,
  // with d inside b, is written a, b, d, c.
  std::vector<Open> stack;
  for (std::size_t i = first; i < last; ++i) {
    const Node& child = node.children()[i];
    append_record(out, child, false, change);
    stack.push_back({.node = &child, .next = 0});
    while (!stack.empty()) {
      Open& top = stack.back();
      if (top.next == top.node->children().size()) {
        stack.pop_back();
        continue;
      }
      // The index moves on before the push, since growing the vector can leave `top` dangling.
      const Node& below = top.node->children()[top.next++];
      append_record(out, below, false, change);
      stack.push_back({.node = &below, .next = 0});  // `top` may now be gone
    }
  }
}

// The template bodies live here, so each size type needs its instantiation below to link.
template void append_record(std::string&, const DataTree<OsStringDisplay, Bytes>&, bool,
                            const ChangeOf<Bytes>*);
template void append_record(std::string&, const DataTree<OsStringDisplay, Blocks>&, bool,
                            const ChangeOf<Blocks>*);
template void append_record(std::string&, const DataTree<OsStringDisplay, Items>&, bool,
                            const ChangeOf<Items>*);
template struct NodeRecords<Bytes>;
template struct NodeRecords<Blocks>;
template struct NodeRecords<Items>;

}  // namespace vorn::html
