/*
 * Turns two runtime options, the quantity and hardlink deduplication, into template arguments, so
 * the reader and the drawing code are concrete for each combination. The imported tree is shaped
 * together with a hardlinks handler, then given its root name and moved into the writer of the
 * chosen output. A failed read returns before any of that, so it leaves standard output untouched.
 */
#include "app/ncdu_input.hpp"

#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "app/shape_tree.hpp"
#include "app/write_output.hpp"
#include "hardlink/aware.hpp"
#include "hardlink/ignorant.hpp"
#include "ncdu/reader.hpp"
#include "util/fd_write.hpp"

namespace vorn {
namespace {

template <class F>
decltype(auto) with_measure(Quantity q, F&& f) {
  switch (q) {  // no default: -Wswitch reports a new enumerator
    case Quantity::ApparentSize:
      return f(ncdu::ApparentSizeOf{});
    case Quantity::BlockSize:
      return f(ncdu::BlockSizeOf{});
    case Quantity::BlockCount:
      return f(ncdu::BlockCountOf{});
    case Quantity::ItemCount:
      return f(ncdu::ItemCountOf{});
  }
  // Reached only when `q` holds a value that is none of the enumerators.
  std::abort();
}

template <class Measure, bool kLinks>
Expected<void, RuntimeError> draw_export(const ScanOptions& options, const DrawnOutput& output) {
  auto import = ncdu::read_export<Measure, kLinks>(STDIN_FILENO, options.max_depth);
  if (!import) return unexpected(std::move(import.error()));
  // Warnings, like a scan's, are findings that --silent-errors keeps quiet.
  if (!options.silent_errors) {
    for (const ExcessPaths& excess : import->excess) {
      write_all(STDERR_FILENO, warning_line(excess) + "\n");
    }
  }
  // Call this once at most: it moves the root name, the tree and the handler out, leaving `import`
  // spent.
  auto run = [&](auto handler) {
    shape_tree(import->tree, handler, options);
    import->tree.name_mut() = std::move(import->root_name);
    return std::visit(
        [&](const auto& mode) {
          return write_output(mode, std::move(import->tree), std::move(handler));
        },
        output);
  };
  if constexpr (kLinks) {
    // `links` is dereferenced unchecked, so the reader has to fill it whenever kLinks is true.
    Aware<typename Measure::Size> handler(std::move(*import->links));
    if (!import->link_counts_known) handler.set_link_counts_unknown();
    return run(std::move(handler));
  } else {
    return run(Ignorant{});
  }
}

}  // namespace

Expected<void, RuntimeError> run_ncdu_input(const ScanOptions& options, const DrawnOutput& output) {
  return with_measure(options.quantity, [&]<class Measure>(Measure) {
    if (options.deduplicate_hardlinks) return draw_export<Measure, true>(options, output);
    return draw_export<Measure, false>(options, output);
  });
}

}  // namespace vorn
