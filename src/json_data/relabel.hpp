/*
 * Rewraps parsed records in another size type while keeping each number as it is: a size of 8
 * under `From` is 8 under `To`, with no conversion. Callers name `To` and let `From` be deduced.
 * The body overloads hand their tree and shared part to the overloads above them. Names and path
 * lists are moved, so the source is left hollow and must not be read afterwards.
 */
#pragma once
// The document's records moved from one size unit to the other, for a body whose members
// were read before its "unit" said which one it is.
#include <string>
#include <utility>
#include <vector>

#include "data_tree.hpp"
#include "json_data.hpp"
#include "util/os_string_display.hpp"

namespace vorn::json {

// Walked with an explicit stack, so a tree of any depth can be relabelled.
template <Size To, Size From>
Reflection<std::string, To> relabel(Reflection<std::string, From>&& tree) {
  Reflection<std::string, To> out;
  std::vector<std::pair<Reflection<std::string, From>*, Reflection<std::string, To>*>> stack{
      {&tree, &out}};
  while (!stack.empty()) {
    // A copy of the pair, not a reference, since the pop destroys the stack's element.
    const auto [from, to] = stack.back();
    stack.pop_back();
    to->name = std::move(from->name);
    to->size = To{from->size.get()};
    // Sized once, before any child's address is taken; growing this list later would leave
    // pointers on the stack dangling.
    to->children.resize(from->children.size());
    for (std::size_t i = 0; i < from->children.size(); ++i) {
      // With children a and b, b is popped first, yet each fills the slot of its own index, so
      // order is kept.
      stack.emplace_back(&from->children[i], &to->children[i]);
    }
  }
  return out;
}

// The same for a rebuilt tree.
template <Size To, Size From>
DataTree<OsStringDisplay, To> relabel(DataTree<OsStringDisplay, From>&& tree) {
  DataTree<OsStringDisplay, To> out;
  std::vector<std::pair<DataTree<OsStringDisplay, From>*, DataTree<OsStringDisplay, To>*>> stack{
      {&tree, &out}};
  while (!stack.empty()) {
    const auto [from, to] = stack.back();
    stack.pop_back();
    to->name_mut() = std::move(from->name_mut());
    // Each node's own number is carried over; nothing is summed again from the children.
    to->set_size(To{from->size().get()});
    auto& kids = from->children_mut();
    to->children_mut().resize(kids.size());
    for (std::size_t i = 0; i < kids.size(); ++i) {
      stack.emplace_back(&kids[i], &to->children_mut()[i]);
    }
  }
  return out;
}

template <Size To, Size From>
JsonShared<To> relabel(JsonShared<From>&& shared) {
  JsonShared<To> out;
  if (shared.details) {
    // An empty list stays present and empty, distinct from an absent one.
    out.details.emplace();
    for (auto& e : *shared.details) {
      out.details->push_back(ReflectionEntry<To>{.ino = e.ino,
                                                 .dev = e.dev,
                                                 .size = To{e.size.get()},
                                                 .links = e.links,
                                                 .paths = std::move(e.paths)});
    }
  }
  if (shared.summary) {
    const auto& s = *shared.summary;
    out.summary = Summary<To>{.inodes = s.inodes,
                              .exclusive_inodes = s.exclusive_inodes,
                              .all_links = s.all_links,
                              .detected_links = s.detected_links,
                              .exclusive_links = s.exclusive_links,
                              .shared_size = To{s.shared_size.get()},
                              .exclusive_shared_size = To{s.exclusive_shared_size.get()}};
  }
  return out;
}

template <Size To, Size From>
JsonTree<To> relabel(JsonTree<From>&& body) {
  return {.tree = relabel<To>(std::move(body.tree)), .shared = relabel<To>(std::move(body.shared))};
}

template <Size To, Size From>
JsonChartBody<To> relabel(JsonChartBody<From>&& body) {
  // `excess` is moved across untouched, as its type does not depend on the unit.
  return {.tree = relabel<To>(std::move(body.tree)),
          .shared = relabel<To>(std::move(body.shared)),
          .excess = std::move(body.excess)};
}

}  // namespace vorn::json
