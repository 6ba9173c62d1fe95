#pragma once
// DataTree<Name, Size>: one node of the disk-usage tree. A directory's size is
// its own size plus its children's sizes as built; later removals of children
// never change it, so a chart still shows a directory's full size.
//
// A node is its name, its size and one word for its children (data_tree/node_list.hpp):
// with a scanned name (16 bytes, util/os_string_display.hpp) and a 64-bit size, 32 bytes,
// against 64 with a std::string and a std::vector. A name of more than 15 bytes adds a block
// of its own, a directory one block for its children; on the 1M-entry tree that comes to
// 39 bytes per node in all.
#include <concepts>
#include <utility>
#include <vector>

#include "data_tree/node_list.hpp"
#include "util/size.hpp"

namespace vorn {

template <class Name, Size S>
class DataTree {
 public:
  using NameType = Name;
  using SizeType = S;
  using Children = NodeList<DataTree>;

  DataTree() = default;
  DataTree(const DataTree&) = default;
  DataTree(DataTree&&) noexcept = default;
  DataTree& operator=(const DataTree&) = default;
  DataTree& operator=(DataTree&&) noexcept = default;

  // Destroys the subtree without recursion: a chain of any depth needs no deep stack. Each
  // node's children are moved onto one list before the node itself goes, so every node is
  // destroyed with no children left.
  ~DataTree() {
    if (children_.empty()) return;
    std::vector<Children> pending;
    pending.push_back(std::move(children_));
    while (!pending.empty()) {
      Children last = std::move(pending.back());
      pending.pop_back();
      for (auto& child : last) {
        if (!child.children_.empty()) pending.push_back(std::move(child.children_));
      }
    }
  }

  // A node with no children.
  static DataTree file(Name name, S size) { return DataTree(std::move(name), size, {}); }

  // A node whose size is own + the children's sizes, owning the children in order.
  static DataTree dir(Name name, S own, Children children) {
    S total = own;
    for (const auto& c : children) total += c.size_;
    return DataTree(std::move(name), total, std::move(children));
  }
  // The same from a vector (a template, so that `{}` means an empty Children).
  template <std::same_as<std::vector<DataTree>> V>
  static DataTree dir(Name name, S own, V children) {
    return dir(std::move(name), own, Children(std::move(children)));
  }

  // A node taken exactly as stated, without recomputing its size (trees read back from JSON).
  static DataTree from_parts(Name name, S size, Children children) {
    return DataTree(std::move(name), size, std::move(children));
  }
  template <std::same_as<std::vector<DataTree>> V>
  static DataTree from_parts(Name name, S size, V children) {
    return from_parts(std::move(name), size, Children(std::move(children)));
  }

  const Name& name() const { return name_; }
  Name& name_mut() { return name_; }
  S size() const { return size_; }
  void set_size(S size) { size_ = size; }
  const Children& children() const { return children_; }
  Children& children_mut() { return children_; }

 private:
  DataTree(Name name, S size, Children children)
      : name_(std::move(name)), size_(size), children_(std::move(children)) {}

  Name name_{};
  S size_{};
  Children children_;
};

}  // namespace vorn
