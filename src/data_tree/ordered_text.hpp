#pragma once
// par_write_ordered: the text of a whole tree, made by parallel tasks and handed out in order.
//
// A document or a chart is one text in a fixed order: a node's own text, its children's
// subtrees one after the other, then whatever closes the node (a chart drawn bottom-up takes
// the children last to first and writes a node after them). Made on one thread, that text was
// the longest step after the scan on the 1M-entry tree: about 0.1 s for the 50 MB document and
// 0.4 s for the chart of every row.
//
// Here the tree is cut, in order, into pieces of about kPieceNodes nodes: runs of sibling
// subtrees small enough to be made whole by one task, and between them the opening and closing
// texts of the nodes too large for that. One thread cuts, the workers make the pieces' texts,
// and each text is handed to the sink as soon as it is made and every earlier one has gone. At
// most a few pieces per worker exist at a time, so memory holds a window of the text, never all of
// it, and a sink that refuses stops the cutting.
//
// To cut, the size of every subtree in nodes must be known first. A parallel count keeps, for
// each subtree of more than a piece, the counts of its children, and nothing for the others
// (on the 1M-entry tree a few thousand lists). The count and the cutting follow single-child
// chains in loops; a chain deeper than a piece is cut into pieces of opening texts, then of
// closing ones.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorn {

// Takes one piece of text; false stops the writing.
using TextSink = std::function<bool(std::string_view)>;

// What par_write_ordered asks of the text of a tree (Node is a DataTree):
//   using Node = …; using Frame = …;  // Frame: what a node's children need to know of it
//   static constexpr bool kChildrenReversed;  // children are visited last to first
//   std::optional<Frame> root_frame(const Node&) const;  // nothing: the tree has no text
//   // The frame of child `index` of `node`; nothing when that child's subtree has no text.
//   std::optional<Frame> child_frame(const Frame&, const Node& node, std::size_t index) const;
//   std::size_t bytes_per_node() const;  // about, to size a piece's text
//   void head(const Frame&, const Node&, std::string& out) const;  // before its children
//   void tail(const Frame&, const Node&, std::string& out) const;  // after its children
//   // The whole text of the children [first, last) of `node` (positions in the child list),
//   // visited in the format's order.
//   void children(const Frame&, const Node&, std::size_t first, std::size_t last,
//                 std::string& out) const;

namespace ordered_detail {

// For every subtree of more than `limit` nodes, the node counts of its children.
template <class Node>
class SubtreeCounts {
 public:
  SubtreeCounts(const Node& root, std::size_t limit) : limit_(limit) { total_ = count(root); }

  std::size_t total() const { return total_; }
  // The counts of the children of a node whose subtree is larger than the limit.
  const std::vector<std::size_t>& children_of(const Node& node) const {
    return large_.find(&node)->second;
  }

 private:
  std::size_t count(const Node& start) {
    std::vector<const Node*> chain;  // nodes with a single child, top first
    const Node* node = &start;
    while (node->children().size() == 1) {
      chain.push_back(node);
      node = &node->children().front();
    }
    const auto& children = node->children();
    std::size_t total = 1 + children.size();
    if (!children.empty()) {
      // Most children are files, counted as they are; only the directories are counted by
      // tasks, and only their counts are held until the total says whether to keep them.
      std::vector<std::size_t> below;  // of the children with children, in order
      std::vector<std::size_t> which;
      for (std::size_t i = 0; i < children.size(); ++i) {
        if (!children[i].children().empty()) which.push_back(i);
      }
      below.resize(which.size());
      if (which.size() == 1) {
        below[0] = count(children[which[0]]);
      } else if (which.size() > 1) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, which.size()),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                            for (std::size_t k = range.begin(); k != range.end(); ++k) {
                              below[k] = count(children[which[k]]);
                            }
                          });
      }
      for (const std::size_t c : below) total += c - 1;
      if (total > limit_) {
        std::vector<std::size_t> counts(children.size(), 1);
        for (std::size_t k = 0; k < which.size(); ++k) counts[which[k]] = below[k];
        keep(*node, std::move(counts));
      }
    }
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
      const std::size_t below = total++;
      if (total > limit_) keep(**link, {below});
    }
    return total;
  }

  void keep(const Node& node, std::vector<std::size_t> counts) {
    const std::lock_guard lock(mutex_);
    large_.emplace(&node, std::move(counts));
  }

  std::size_t limit_;
  std::size_t total_ = 0;
  std::mutex mutex_;
  std::unordered_map<const Node*, std::vector<std::size_t>> large_;
};

template <class Format>
class OrderedWriter {
 public:
  using Node = typename Format::Node;
  using Frame = typename Format::Frame;

  OrderedWriter(const Node& root, const Format& format, const TextSink& sink,
                std::size_t piece_nodes)
      : root_(root),
        format_(format),
        sink_(sink),
        piece_nodes_(std::max<std::size_t>(1, piece_nodes)) {}

  bool run() {
    auto frame = format_.root_frame(root_);
    if (!frame) return true;
    const SubtreeCounts<Node> counts(root_, piece_nodes_);
    if (counts.total() <= piece_nodes_) {
      std::string text;
      text.reserve(counts.total() * format_.bytes_per_node());
      format_.head(*frame, root_, text);
      format_.children(*frame, root_, 0, root_.children().size(), text);
      format_.tail(*frame, root_, text);
      return text.empty() || sink_(text);
    }
    counts_ = &counts;
    pending_head_.emplace(Segment{Kind::Head, &root_, *frame, 0, 0});
    stack_.push_back(
        Open{.node = &root_, .frame = std::move(*frame), .counts = &counts.children_of(root_)});
    std::atomic<bool> stopped{false};
    // A few per worker: enough that none waits for a piece to cut, few enough that the texts
    // in flight stay a few megabytes.
    const auto live = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()) + 2;
    tbb::parallel_pipeline(
        live,
        tbb::make_filter<void, Piece*>(tbb::filter_mode::serial_in_order,
                                       [&](tbb::flow_control& control) -> Piece* {
                                         Piece* piece = take_piece();
                                         if (stopped.load(std::memory_order_relaxed) ||
                                             !cut(*piece)) {
                                           give_back(piece);
                                           control.stop();
                                           return nullptr;
                                         }
                                         return piece;
                                       }) &
            tbb::make_filter<Piece*, Piece*>(tbb::filter_mode::parallel,
                                             [&](Piece* piece) {
                                               if (!stopped.load(std::memory_order_relaxed)) {
                                                 make_text(*piece);
                                               }
                                               return piece;
                                             }) &
            tbb::make_filter<Piece*, void>(tbb::filter_mode::serial_in_order, [&](Piece* piece) {
              if (!stopped.load(std::memory_order_relaxed) && !piece->text.empty() &&
                  !sink_(piece->text)) {
                stopped.store(true, std::memory_order_relaxed);
              }
              give_back(piece);
            }));
    return !stopped.load();
  }

 private:
  enum class Kind { Head, Children, Tail };
  struct Segment {
    Kind kind;
    const Node* node;
    Frame frame;
    std::size_t first;  // Children: positions in the child list
    std::size_t last;
  };
  struct Piece {
    std::vector<Segment> segments;
    std::size_t nodes = 0;
    std::string text;
  };
  // A node too large for one piece, whose children are being cut.
  struct Open {
    const Node* node;
    Frame frame;
    const std::vector<std::size_t>* counts;
    std::size_t next = 0;       // children cut so far, in visit order
    std::size_t run_start = 0;  // the run of small children not yet in a piece
    std::size_t run_nodes = 0;
  };

  // The pieces are used again, each with the room its text grew to: a fresh text of a few
  // hundred kilobytes is a mapping of its own in a scanning run (app.cpp lowers the threshold),
  // and mapping, faulting in and unmapping one per piece made the writing slower than on one
  // thread.
  Piece* take_piece() {
    const std::lock_guard lock(pool_mutex_);
    if (free_.empty()) {
      pieces_.push_back(std::make_unique<Piece>());
      return pieces_.back().get();
    }
    Piece* piece = free_.back();
    free_.pop_back();
    piece->segments.clear();
    piece->nodes = 0;
    piece->text.clear();
    return piece;
  }
  void give_back(Piece* piece) {
    const std::lock_guard lock(pool_mutex_);
    free_.push_back(piece);
  }

  void make_text(Piece& piece) const {
    piece.text.reserve(piece.nodes * format_.bytes_per_node());
    for (const Segment& s : piece.segments) {
      switch (s.kind) {
        case Kind::Head:
          format_.head(s.frame, *s.node, piece.text);
          break;
        case Kind::Children:
          format_.children(s.frame, *s.node, s.first, s.last, piece.text);
          break;
        case Kind::Tail:
          format_.tail(s.frame, *s.node, piece.text);
          break;
      }
    }
  }

  // Fills `piece` with the next segments in order, about piece_nodes_ nodes; false when nothing
  // is left.
  bool cut(Piece& piece) {
    std::size_t& nodes = piece.nodes;
    const auto add = [&](Segment segment, std::size_t n) {
      piece.segments.push_back(std::move(segment));
      nodes += n;
    };
    if (pending_head_) {
      add(std::move(*pending_head_), 1);
      pending_head_.reset();
    }
    while (!stack_.empty() && nodes < piece_nodes_) {
      Open& top = stack_.back();
      const auto& children = top.node->children();
      const std::size_t n = children.size();
      if (top.next == n) {
        end_run(top, add);
        add(Segment{Kind::Tail, top.node, std::move(top.frame), 0, 0}, 1);
        stack_.pop_back();
        continue;
      }
      const std::size_t index = Format::kChildrenReversed ? n - 1 - top.next : top.next;
      std::size_t count = (*top.counts)[index];
      if (count > piece_nodes_) {
        if (auto frame = format_.child_frame(top.frame, *top.node, index)) {
          end_run(top, add);
          ++top.next;
          const Node& child = children[index];
          add(Segment{Kind::Head, &child, *frame, 0, 0}, 1);
          stack_.push_back(Open{
              .node = &child, .frame = std::move(*frame), .counts = &counts_->children_of(child)});
          continue;
        }
        count = 1;  // no text: only looked at
      }
      if (top.run_nodes == 0) top.run_start = top.next;
      top.run_nodes += count;
      ++top.next;
      if (top.run_nodes >= piece_nodes_) end_run(top, add);
    }
    return !piece.segments.empty();
  }

  // Puts the run of small children cut so far into the piece.
  template <class Add>
  void end_run(Open& open, const Add& add) {
    if (open.run_nodes == 0) return;
    const std::size_t n = open.node->children().size();
    const std::size_t first = Format::kChildrenReversed ? n - open.next : open.run_start;
    const std::size_t last = Format::kChildrenReversed ? n - open.run_start : open.next;
    add(Segment{Kind::Children, open.node, open.frame, first, last}, open.run_nodes);
    open.run_nodes = 0;
  }

  const Node& root_;
  const Format& format_;
  const TextSink& sink_;
  const std::size_t piece_nodes_;
  const SubtreeCounts<Node>* counts_ = nullptr;
  std::optional<Segment> pending_head_;
  std::vector<Open> stack_;
  std::mutex pool_mutex_;
  std::vector<std::unique_ptr<Piece>> pieces_;
  std::vector<Piece*> free_;
};

}  // namespace ordered_detail

// Nodes a piece holds, about. A chart row is some 150 bytes and a document node some 50, so a
// piece is 50 to 300 KB; the pieces of the 1M-entry tree number about a thousand.
inline constexpr std::size_t kPieceNodes = 1024;

// Hands the text of the tree that `format` describes to `sink` in order, in pieces of about
// `piece_nodes` nodes made by parallel tasks (one piece when the tree is no larger); false when
// the sink stopped it.
template <class Format>
bool par_write_ordered(const typename Format::Node& root, const Format& format,
                       const TextSink& sink, std::size_t piece_nodes = kPieceNodes) {
  return ordered_detail::OrderedWriter<Format>(root, format, sink, piece_nodes).run();
}

}  // namespace vorn
