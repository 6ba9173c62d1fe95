#pragma once
// NodeList<T>: a node's children, in one block that also holds their number.
//
// A std::vector costs three words in every node, leaves included; this costs one, the
// block's address (null when empty), with the count and the capacity at the block's head.
// On the 1M-entry tree, 92 % of the nodes are leaves, so the two words saved per node are
// 16 MB of a whole-tree run. The elements are contiguous and the iterators are pointers, so
// the passes sort, compact and split a list as they would a vector.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vorn {

template <class T>
class NodeList {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<T*>;
  using const_reverse_iterator = std::reverse_iterator<const T*>;

  NodeList() noexcept = default;
  // `n` default-constructed elements.
  explicit NodeList(std::size_t n) { resize(n); }
  explicit NodeList(std::vector<T>&& from) {
    reserve(from.size());
    for (auto& e : from) push_back(std::move(e));
  }
  NodeList(std::initializer_list<T> from) {
    reserve(from.size());
    for (const auto& e : from) push_back(e);
  }
  NodeList(const NodeList& other) {
    reserve(other.size());
    for (const auto& e : other) push_back(e);
  }
  NodeList(NodeList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  NodeList& operator=(const NodeList& other) {
    if (this != &other) *this = NodeList(other);
    return *this;
  }
  NodeList& operator=(NodeList&& other) noexcept {
    if (this != &other) {
      free_block();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~NodeList() { free_block(); }

  std::size_t size() const { return block_ ? block_->size : 0; }
  bool empty() const { return size() == 0; }
  std::size_t capacity() const { return block_ ? block_->capacity : 0; }

  T* data() { return block_ ? elements(block_) : nullptr; }
  const T* data() const { return block_ ? elements(block_) : nullptr; }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[size() - 1]; }
  const T& back() const { return data()[size() - 1]; }

  void push_back(T&& value) {
    if (size() == capacity()) reserve(std::max<std::size_t>(4, 2 * capacity()));
    std::construct_at(end(), std::move(value));
    ++block_->size;
  }
  void push_back(const T& value) { push_back(T(value)); }
  // Appends a default-constructed element, made in place.
  T& emplace_back() {
    if (size() == capacity()) reserve(std::max<std::size_t>(4, 2 * capacity()));
    T* slot = std::construct_at(end());
    ++block_->size;
    return *slot;
  }

  // Removes [first, last), keeping the order of the rest; the block stays as it is.
  T* erase(T* first, T* last) {
    if (first == last) return first;
    T* tail = std::move(last, end(), first);
    std::destroy(tail, end());
    block_->size -= static_cast<std::uint32_t>(last - first);
    return first;
  }
  void pop_back() { erase(end() - 1, end()); }
  void clear() { erase(begin(), end()); }

  void resize(std::size_t n) {
    if (n <= size()) {
      erase(begin() + n, end());
      return;
    }
    reserve(n);
    std::uninitialized_value_construct(end(), data() + n);
    block_->size = static_cast<std::uint32_t>(n);
  }

  void reserve(std::size_t n) {
    if (n <= capacity()) return;
    Header* grown = allocate(n);
    if (block_) {
      std::uninitialized_move(begin(), end(), elements(grown));
      grown->size = block_->size;
      free_block();
    }
    block_ = grown;
  }

  // Gives back the room of removed elements.
  void shrink_to_fit() {
    if (size() == capacity()) return;
    NodeList exact;
    if (!empty()) {
      exact.block_ = allocate(size());
      std::uninitialized_move(begin(), end(), elements(exact.block_));
      exact.block_->size = block_->size;
    }
    *this = std::move(exact);
  }

  void swap(NodeList& other) noexcept { std::swap(block_, other.block_); }

 private:
  struct Header {
    std::uint32_t size;
    std::uint32_t capacity;
  };
  static T* elements(Header* h) {
    return std::launder(reinterpret_cast<T*>(reinterpret_cast<char*>(h) + kOffset));
  }
  static const T* elements(const Header* h) { return elements(const_cast<Header*>(h)); }

  static Header* allocate(std::size_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    if (n > std::numeric_limits<std::uint32_t>::max()) {
      throw std::length_error("too many children in one node");
    }
    void* raw = ::operator new(kOffset + n * sizeof(T));
    return ::new (raw) Header{0, static_cast<std::uint32_t>(n)};
  }

  void free_block() {
    if (!block_) return;
    std::destroy(begin(), end());
    ::operator delete(block_);
    block_ = nullptr;
  }

  static constexpr std::size_t kOffset =
      (sizeof(Header) + alignof(T) - 1) / alignof(T) * alignof(T);

  Header* block_ = nullptr;
};

}  // namespace vorn
