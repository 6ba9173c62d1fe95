#pragma once
// Reflection<Name, Size>: the plain mirror of a DataTree, with no invariant at all.
//
// It is the tree the JSON document stores. Three transformations cross the border:
// building one from a DataTree (moving every name and dropping each old child list as soon
// as its mirror exists, so the tree is never held twice), renaming every node with a
// fallible function (par_try_map), and the validating way back into a DataTree
// (par_try_into_tree).
//
// The two fallible ones fork one task per child on the worker pool. The first failure is
// recorded in one shared slot and cancels the whole task tree; only the task that recorded
// it reports "failed" to its parent, every other stopped task reports "abandoned", so the
// chain from the failing node up to the root is the only one that touches the error (and
// prepends its names to the path of ExcessiveChildren). A node with a single child is
// followed in a loop, without forking, so a long chain costs no stack: only nested
// branching nodes recurse.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "data_tree.hpp"
#include "util/expected.hpp"
#include "util/os_string_display.hpp"
#include "util/size.hpp"
#include "util/utf8.hpp"

namespace vorn {

// The children of a reflection node: a vector that is destroyed without recursion, so a
// chain of any depth (a document may hold one as deep as it is long) needs no deep stack
// however its tree ends: consumed, abandoned on a failure, or kept in an error.
template <class Node>
class ReflectionChildren : public std::vector<Node> {
 public:
  using std::vector<Node>::vector;
  ReflectionChildren() = default;
  ReflectionChildren(std::vector<Node>&& nodes) : std::vector<Node>(std::move(nodes)) {}
  ReflectionChildren(const ReflectionChildren&) = default;
  ReflectionChildren(ReflectionChildren&&) noexcept = default;
  ReflectionChildren& operator=(const ReflectionChildren&) = default;
  ReflectionChildren& operator=(ReflectionChildren&&) noexcept = default;

  // The first levels below a list are destroyed by plain recursion, which costs least; below
  // them, every node's children are moved onto one list before the node itself goes.
  ~ReflectionChildren() {
    if (this->empty()) return;
    thread_local std::size_t depth = 0;
    if (depth < kRecursiveLevels) {
      ++depth;
      this->clear();
      --depth;
      return;
    }
    if (std::all_of(this->begin(), this->end(), [](const Node& n) { return n.children.empty(); }))
      return;
    std::vector<Node> pending = std::move(static_cast<std::vector<Node>&>(*this));
    while (!pending.empty()) {
      Node last = std::move(pending.back());
      pending.pop_back();
      for (auto& child : last.children) pending.push_back(std::move(child));
      last.children.clear();
    }
  }

 private:
  static constexpr std::size_t kRecursiveLevels = 256;
};

template <class Name, Size S>
struct Reflection {
  Name name{};
  S size{};
  ReflectionChildren<Reflection> children;
  friend bool operator==(const Reflection&, const Reflection&) = default;
};

namespace reflection::detail {

// Mirrors one subtree; see into_reflection.
template <class Name, Size S>
void mirror_node(DataTree<Name, S>& source, Reflection<Name, S>& target) {
  DataTree<Name, S> held;  // the current node of a single-child chain
  DataTree<Name, S>* from = &source;
  Reflection<Name, S>* to = &target;
  for (;;) {
    to->name = std::move(from->name_mut());
    to->size = from->size();
    auto kids = std::move(from->children_mut());
    to->children.resize(kids.size());
    if (kids.size() == 1) {
      // Followed in a loop, so a long chain costs no stack.
      DataTree<Name, S> next = std::move(kids.front());
      kids = {};
      held = std::move(next);
      from = &held;
      to = &to->children.front();
      continue;
    }
    auto* mirrors = &to->children;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, kids.size()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (auto i = range.begin(); i != range.end(); ++i) {
                          mirror_node(kids[i], (*mirrors)[i]);
                        }
                      });
    // Every child has its mirror: the old list (now only empty husks) goes right away.
    return;
  }
}

}  // namespace reflection::detail

// Builds the mirror of a tree by moving its names, one task per subtree on the worker pool.
// Each old child list is freed as soon as its mirror exists, and the mirrors are allocated
// by the same workers that free the old lists, so the memory is reused at once instead of
// doubling the heap of the thread that calls. Chains of single children are followed in a
// loop; the recursion depth is the number of nested branching directories.
template <class Name, Size S>
Reflection<Name, S> into_reflection(DataTree<Name, S>&& tree) {
  Reflection<Name, S> root;
  reflection::detail::mirror_node(tree, root);
  return root;
}

namespace reflection {

// The raw bytes of a name, for joining and quoting.
inline std::string_view name_bytes(const std::string& name) {
  return name;
}
inline std::string_view name_bytes(const OsStringDisplay& name) {
  return name.bytes();
}

// Why a reflection cannot become a DataTree.
template <class Name, Size S>
struct ConversionError {
  // A node has a child larger than itself.
  struct ExcessiveChildren {
    std::deque<Name> path;  // root first; the offending node's own name last
    S size{};               // the offending node's size
    Reflection<Name, S> child;
  };
  std::variant<ExcessiveChildren> value;
};

// "ExcessiveChildren: {path} ({size}) is less than a child named {name} ({size})".
template <class Name, Size S>
std::string to_string(const ConversionError<Name, S>& error) {
  const auto& e = std::get<typename ConversionError<Name, S>::ExcessiveChildren>(error.value);
  // Joined the way a path grows one component at a time: an absolute component replaces
  // what came before, and no separator doubles an existing trailing one.
  std::string path;
  for (const auto& name : e.path) {
    const auto part = name_bytes(name);
    if (!part.empty() && part.front() == '/') {
      path.assign(part);
      continue;
    }
    if (!path.empty() && path.back() != '/') path += '/';
    path += part;
  }
  std::string out = "ExcessiveChildren: ";
  append_quoted(out, path);
  out += " (" + debug_text(e.size) + ") is less than a child named ";
  append_quoted(out, name_bytes(e.child.name));
  out += " (" + debug_text(e.child.size) + ")";
  return out;
}

namespace detail {

enum class Status { Ok, Failed, Abandoned };

// The one failure a parallel transformation reports, and the context it cancels.
template <class E>
class FirstFailure {
 public:
  explicit FirstFailure(tbb::task_group_context& context) : context_(context) {}
  // True for the single caller whose error is kept.
  bool record(E error) {
    bool expected = false;
    if (!failed_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return false;
    error_.emplace(std::move(error));
    context_.cancel_group_execution();
    return true;
  }
  bool stopped() const { return failed_.load(std::memory_order_relaxed); }
  // The kept error; read only after the task that recorded it has joined.
  E& error() { return *error_; }
  E take() { return std::move(*error_); }

 private:
  tbb::task_group_context& context_;
  std::atomic<bool> failed_{false};
  std::optional<E> error_;
};

// Runs `visit(i)` for every child index, forking only when there are several children.
template <class Visit, class E>
Status for_each_child(std::size_t count, Visit visit, const FirstFailure<E>& failure) {
  if (count == 0) return Status::Ok;
  if (count == 1) return visit(0);
  std::atomic<bool> failed{false};
  std::atomic<bool> abandoned{false};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (auto i = range.begin(); i != range.end(); ++i) {
                        const auto status = visit(i);
                        if (status == Status::Failed) failed.store(true);
                        if (status == Status::Abandoned) abandoned.store(true);
                        if (status != Status::Ok) return;
                      }
                    });
  if (failed.load()) return Status::Failed;
  // A cancelled loop may skip children without a word: count those as abandoned.
  if (abandoned.load() || failure.stopped()) return Status::Abandoned;
  return Status::Ok;
}

// Runs `body` inside a loop bound to `context`, so that cancelling it reaches every task the
// body forks, however deep.
template <class Body>
void run_in(tbb::task_group_context& context, Body body) {
  tbb::parallel_for(
      std::size_t{0}, std::size_t{1}, [&](std::size_t) { body(); }, context);
}

template <class Name, class NewName, Size S, class F, class E>
Status try_map_chain(Reflection<Name, S>& in, Reflection<NewName, S>& out, const F& f,
                     FirstFailure<E>& failure);

template <class NewName, Size S, class Name, class F, class E>
Status rename(const F& f, Name&& name, Reflection<NewName, S>& out, FirstFailure<E>& failure) {
  auto renamed = f(std::move(name));
  if (!renamed)
    return failure.record(std::move(renamed.error())) ? Status::Failed : Status::Abandoned;
  out.name = std::move(*renamed);
  return Status::Ok;
}

// Renames a subtree bottom-up: all the names below a node before its own.
template <class Name, class NewName, Size S, class F, class E>
Status try_map_node(Reflection<Name, S>& in, Reflection<NewName, S>& out, const F& f,
                    FirstFailure<E>& failure) {
  if (failure.stopped()) return Status::Abandoned;
  if (in.children.size() == 1) return try_map_chain(in, out, f, failure);
  auto kids = std::move(in.children);
  out.size = in.size;
  out.children.resize(kids.size());
  const auto status = for_each_child(
      kids.size(),
      [&](std::size_t i) { return try_map_node(kids[i], out.children[i], f, failure); }, failure);
  if (status != Status::Ok) return status;
  decltype(kids)().swap(kids);
  return rename(f, std::move(in.name), out, failure);
}

// A chain of single children, walked down in a loop. Its names wait on the heap and are
// renamed from the bottom up once the node that ends the chain is done.
template <class Name, class NewName, Size S, class F, class E>
Status try_map_chain(Reflection<Name, S>& in, Reflection<NewName, S>& out, const F& f,
                     FirstFailure<E>& failure) {
  std::vector<std::pair<Name, Reflection<NewName, S>*>> chain;  // top first
  Reflection<Name, S> held;                                     // the chain's current node
  Reflection<Name, S>* from = &in;
  Reflection<NewName, S>* to = &out;
  do {
    chain.emplace_back(std::move(from->name), to);
    to->size = from->size;
    to->children.resize(1);
    Reflection<Name, S> next = std::move(from->children.front());
    held = std::move(next);
    from = &held;
    to = &to->children.front();
  } while (from->children.size() == 1 && !failure.stopped());
  auto status = try_map_node(*from, *to, f, failure);
  for (auto link = chain.rbegin(); link != chain.rend() && status == Status::Ok; ++link) {
    status = rename(f, std::move(link->first), *link->second, failure);
  }
  return status;
}

template <class Name, Size S>
Status try_into_chain(Reflection<Name, S>& in, DataTree<Name, S>& out,
                      FirstFailure<ConversionError<Name, S>>& failure);

template <class Name, Size S>
Status try_into_node(Reflection<Name, S>& in, DataTree<Name, S>& out,
                     FirstFailure<ConversionError<Name, S>>& failure) {
  using Error = ConversionError<Name, S>;
  if (failure.stopped()) return Status::Abandoned;
  // Direct children are compared before any of them is converted, so an offending direct
  // child wins over anything deeper in a sibling.
  for (auto& child : in.children) {
    if (child.size > in.size) {
      typename Error::ExcessiveChildren e{{}, in.size, std::move(child)};
      e.path.push_back(std::move(in.name));
      return failure.record(Error{std::move(e)}) ? Status::Failed : Status::Abandoned;
    }
  }
  if (in.children.size() == 1) return try_into_chain(in, out, failure);
  auto kids = std::move(in.children);
  auto& converted = out.children_mut();
  converted.resize(kids.size());
  const auto status = for_each_child(
      kids.size(), [&](std::size_t i) { return try_into_node(kids[i], converted[i], failure); },
      failure);
  if (status == Status::Failed) {
    // Only this chain holds the recorded error, and the task that recorded it has joined.
    std::get<typename Error::ExcessiveChildren>(failure.error().value)
        .path.push_front(std::move(in.name));
    return status;
  }
  if (status != Status::Ok) return status;
  out.name_mut() = std::move(in.name);
  out.set_size(in.size);
  return Status::Ok;
}

// A chain of single children (each checked against its parent), followed in a loop. Each
// name goes into the new tree at once; on a failure below, the names are taken back from
// there to lead the error's path.
template <class Name, Size S>
Status try_into_chain(Reflection<Name, S>& in, DataTree<Name, S>& out,
                      FirstFailure<ConversionError<Name, S>>& failure) {
  using Error = ConversionError<Name, S>;
  Reflection<Name, S> held;  // the chain's current node
  Reflection<Name, S>* from = &in;
  DataTree<Name, S>* to = &out;
  std::size_t chain = 0;
  do {
    to->name_mut() = std::move(from->name);
    to->set_size(from->size);
    to->children_mut().resize(1);
    Reflection<Name, S> next = std::move(from->children.front());
    held = std::move(next);
    from = &held;
    to = &to->children_mut().front();
    ++chain;
  } while (from->children.size() == 1 && !(from->children.front().size > from->size) &&
           !failure.stopped());
  // The node that ends the chain, or the one whose only child is too large.
  const auto status = try_into_node(*from, *to, failure);
  if (status == Status::Failed) {
    std::vector<Name> names;
    names.reserve(chain);
    for (auto* node = &out; names.size() < chain; node = &node->children_mut().front()) {
      names.push_back(std::move(node->name_mut()));
    }
    auto& path = std::get<typename Error::ExcessiveChildren>(failure.error().value).path;
    path.insert(path.begin(), std::make_move_iterator(names.begin()),
                std::make_move_iterator(names.end()));
  }
  return status;
}

}  // namespace detail

// Renames every node with `f` (Name&& -> Expected<NewName, E>), bottom-up: a subtree's names
// are all converted before its root's. Returns the first failure the parallel work recorded.
template <class Name, Size S, class F>
auto par_try_map(Reflection<Name, S> tree, const F& f) {
  using Result = std::invoke_result_t<const F&, Name&&>;
  using NewName = typename Result::value_type;
  using E = typename Result::error_type;
  tbb::task_group_context context;
  detail::FirstFailure<E> failure(context);
  Reflection<NewName, S> out;
  detail::Status status = detail::Status::Ok;
  detail::run_in(context, [&] { status = detail::try_map_node(tree, out, f, failure); });
  using Out = Expected<Reflection<NewName, S>, E>;
  if (status != detail::Status::Ok || failure.stopped()) return Out(unexpected(failure.take()));
  return Out(std::move(out));
}

// Every name as a UTF-8 string with exactly its bytes, or the first name that is not valid
// UTF-8, unchanged.
template <Size S>
Expected<Reflection<std::string, S>, OsStringDisplay> par_convert_names_to_utf8(
    Reflection<OsStringDisplay, S> tree) {
  return par_try_map(std::move(tree),
                     [](OsStringDisplay&& name) -> Expected<std::string, OsStringDisplay> {
                       if (!is_valid_utf8(name.bytes())) return unexpected(std::move(name));
                       return std::move(name).into_bytes();
                     });
}

// Rebuilds a DataTree with the stated sizes, refusing a child larger than its parent.
template <class Name, Size S>
Expected<DataTree<Name, S>, ConversionError<Name, S>> par_try_into_tree(Reflection<Name, S> tree) {
  tbb::task_group_context context;
  detail::FirstFailure<ConversionError<Name, S>> failure(context);
  DataTree<Name, S> out;
  detail::Status status = detail::Status::Ok;
  detail::run_in(context, [&] { status = detail::try_into_node(tree, out, failure); });
  using Out = Expected<DataTree<Name, S>, ConversionError<Name, S>>;
  if (status != detail::Status::Ok || failure.stopped()) return Out(unexpected(failure.take()));
  return Out(std::move(out));
}

}  // namespace reflection

using reflection::par_convert_names_to_utf8;
using reflection::par_try_into_tree;
using reflection::par_try_map;

}  // namespace vorn
