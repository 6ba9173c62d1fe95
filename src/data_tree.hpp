#pragma once
// DataTree<Name, Size>: one node of the disk-usage tree. A directory's size is
// its own size plus its children's sizes as built; later removals of children
// never change it, so a chart still shows a directory's full size.
#include <utility>
#include <vector>

#include "util/size.hpp"

namespace vorn {

template <class Name, Size S>
class DataTree {
 public:
  using NameType = Name;
  using SizeType = S;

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
    std::vector<DataTree> pending = std::move(children_);
    while (!pending.empty()) {
      DataTree last = std::move(pending.back());
      pending.pop_back();
      for (auto& child : last.children_) pending.push_back(std::move(child));
    }
  }

  // A node with no children.
  static DataTree file(Name name, S size) { return DataTree(std::move(name), size, {}); }

  // A node whose size is own + the children's sizes, owning the children in order.
  static DataTree dir(Name name, S own, std::vector<DataTree> children) {
    S total = own;
    for (const auto& c : children) total += c.size_;
    return DataTree(std::move(name), total, std::move(children));
  }

  // A node taken exactly as stated, without recomputing its size (trees read back from JSON).
  static DataTree from_parts(Name name, S size, std::vector<DataTree> children) {
    return DataTree(std::move(name), size, std::move(children));
  }

  const Name& name() const { return name_; }
  Name& name_mut() { return name_; }
  S size() const { return size_; }
  void set_size(S size) { size_ = size; }
  const std::vector<DataTree>& children() const { return children_; }
  std::vector<DataTree>& children_mut() { return children_; }

 private:
  DataTree(Name name, S size, std::vector<DataTree> children)
      : name_(std::move(name)), size_(size), children_(std::move(children)) {}

  Name name_{};
  S size_{};
  std::vector<DataTree> children_;
};

}  // namespace vorn
