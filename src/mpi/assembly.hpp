#pragma once
// Assembly on rank 0: the placeholders of the path arguments' trees filled from the
// fragments (mpi/fragment.hpp), until the tree is the one one process builds.
//
// A placeholder contributed nothing to the sizes above it, so filling one adds the size of
// what fills it to every ancestor. One walk does both, with an explicit stack (a tree can be
// a chain of any depth): going down, a node's placeholder children are replaced by the trees
// of their units, whose own placeholders are met further down; coming up, each node adds to
// its size what its subtree gained, and hands its parent either that gain or, for a tree
// that filled a slot, its whole size. A node at the depth limit holds marker children
// instead: the totals of the units measured elsewhere (a unit's size plus those of the units
// it gave away), which are added and the markers removed. Slots of entries another rank's
// filter left out are removed, the others keeping their order.
#include <tbb/parallel_for.h>

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data_tree.hpp"
#include "mpi/fragment.hpp"
#include "mpi/frontier.hpp"
#include "mpi/tree_codec.hpp"
#include "mpi/wire.hpp"

namespace vorn::mpi {

// The fragments received, by unit, as they came (header and payload).
using Fragments = std::unordered_map<UnitKey, std::string, UnitKeyHash>;

namespace assembly_detail {

template <class Name, Size S>
struct Decoded {
  std::vector<std::optional<DataTree<Name, S>>> entries;  // a unit built as nodes
  bool measured = false;                                  // a unit only measured:
  S size{};                                               // its own part
  std::vector<UnitKey> given;                             // and the units it gave away
};

template <class Name, Size S>
Decoded<Name, S> decode(const std::string& bytes) {
  std::string_view payload;
  auto header = decode_fragment_header(bytes, payload);
  if (!header) malformed_message();
  WireReader in(payload);
  Decoded<Name, S> d;
  d.measured = in.flag();
  if (d.measured) {
    d.size = S{in.u64()};
    d.given = std::move(header->given);
  } else {
    const std::uint64_t n = in.u64();
    if (!in.can_hold(n, 1)) malformed_message();
    d.entries.resize(n);
    for (auto& entry : d.entries) {
      if (!in.flag()) continue;
      entry.emplace();
      if (!read_tree(in, *entry)) malformed_message();
    }
  }
  if (!in.ok() || !in.at_end()) malformed_message();
  return d;
}

}  // namespace assembly_detail

// Fills every placeholder of `trees` from `fragments`, which must hold every unit the trees
// name, directly or through other fragments.
template <class Name, Size S>
void assemble(std::vector<DataTree<Name, S>>& trees, Fragments fragments) {
  using Tree = DataTree<Name, S>;
  using Decoded = assembly_detail::Decoded<Name, S>;
  std::vector<std::pair<UnitKey, std::string>> raw(std::make_move_iterator(fragments.begin()),
                                                   std::make_move_iterator(fragments.end()));
  fragments.clear();
  std::vector<Decoded> decoded(raw.size());
  tbb::parallel_for(std::size_t{0}, raw.size(), [&](std::size_t i) {
    decoded[i] = assembly_detail::decode<Name, S>(raw[i].second);
    raw[i].second = std::string();
  });
  std::unordered_map<UnitKey, Decoded*, UnitKeyHash> units;
  for (std::size_t i = 0; i < raw.size(); ++i) units.emplace(raw[i].first, &decoded[i]);
  auto unit = [&](const UnitKey& key) -> Decoded& {
    const auto it = units.find(key);
    if (it == units.end()) malformed_message();
    return *it->second;
  };

  // A measured unit's total: its own part and its given units' totals, without recursion.
  std::unordered_map<UnitKey, S, UnitKeyHash> totals;
  auto total = [&](const UnitKey& root) {
    std::vector<std::pair<UnitKey, std::size_t>> stack{{root, 0}};
    while (!stack.empty()) {
      auto& [key, next] = stack.back();
      Decoded& d = unit(key);
      if (totals.contains(key)) {
        stack.pop_back();
      } else if (next < d.given.size()) {
        const UnitKey child = d.given[next++];
        if (!totals.contains(child)) stack.emplace_back(child, 0);
      } else {
        S sum = d.size;
        for (const UnitKey& g : d.given) sum += totals.at(g);
        totals.emplace(key, sum);
        stack.pop_back();
      }
    }
    return totals.at(root);
  };

  struct Frame {
    Tree* node;
    std::size_t next = 0;
    S gain{};
    bool filled = false;                // this node filled a slot: its parent gains all of it
    std::vector<bool> filled_children;  // which children did; empty when none
  };
  auto enter = [&](Frame& frame) {
    auto& children = frame.node->children_mut();
    if (children.empty()) return;
    const auto first = read_placeholder(NameCodec<Name>::raw(children.front().name()));
    if (first && !first->entry) {
      // A node at the depth limit: every child is a marker.
      for (const Tree& marker : children) {
        frame.gain += total(read_placeholder(NameCodec<Name>::raw(marker.name()))->key);
      }
      children.clear();
      return;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
      bool filled = false;
      bool left_out = false;
      // A unit's entry may have been given away again by the rank that got it: its slot then
      // holds another placeholder, followed until a tree comes.
      while (const auto p = read_placeholder(NameCodec<Name>::raw(children[i].name()))) {
        auto& slot = unit(p->key).entries.at(*p->entry);
        if (!slot) {
          left_out = true;  // left out over there
          break;
        }
        children[i] = std::move(*slot);
        slot.reset();
        filled = true;
      }
      if (left_out) continue;
      if (filled) {
        frame.filled_children.resize(children.size());
        frame.filled_children[kept] = true;
      }
      if (kept != i) children[kept] = std::move(children[i]);
      ++kept;
    }
    children.resize(kept);
  };
  for (Tree& root : trees) {
    std::vector<Frame> stack;
    stack.push_back(Frame{.node = &root});
    enter(stack.back());
    while (!stack.empty()) {
      Frame& top = stack.back();
      auto& children = top.node->children_mut();
      if (top.next < children.size()) {
        const std::size_t i = top.next++;
        const bool filled = i < top.filled_children.size() && top.filled_children[i];
        stack.push_back(Frame{.node = &children[i], .filled = filled});
        enter(stack.back());
        continue;
      }
      const Frame done = std::move(stack.back());
      stack.pop_back();
      done.node->set_size(done.node->size() + done.gain);
      if (!stack.empty()) stack.back().gain += done.filled ? done.node->size() : done.gain;
    }
  }
}

}  // namespace vorn::mpi
