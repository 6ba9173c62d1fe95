#pragma once
// The spreading policy of one build on a rank (tree_builder.hpp): the build of a path
// argument on rank 0, or of a received unit. The children of every directory it lists are
// opened to the other ranks through the rank's registry (mpi/frontier.hpp), and the units
// given away are logged for the build's result.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fs_tree_builder/directory.hpp"
#include "mpi/frontier.hpp"
#include "mpi/tree_codec.hpp"
#include "util/device.hpp"

namespace vorn::mpi {

// The path argument's device when the scan stays on one file system (units carry it).
inline std::optional<DeviceNumber> root_device_of(const std::string& path, bool one_file_system) {
  Metadata m;
  if (one_file_system && fs_scan::read_metadata(path.c_str(), m) == 0) return m.dev;
  return std::nullopt;
}

class Spread {
 public:
  static constexpr bool kSpreads = true;
  using Pending = mpi::Pending;

  // `root_device` is the path argument's device with --one-file-system: units carry it.
  Spread(Registry& registry, std::optional<DeviceNumber> root_device)
      : registry_(registry), root_device_(root_device) {}

  // The frontier over the n children of a listed directory, built with `depth` levels each.
  template <class Info>
  Frontier open(Info& info, std::size_t n, std::uint64_t depth) const {
    return Frontier(&registry_, *info.directory, n, depth, root_device_, log_);
  }

  // A node below which some subtrees were measured elsewhere: its size as measured here,
  // and one marker child per unit still to be added; `incomplete` is set when there is one.
  template <class Tree>
  Tree folded(typename Tree::NameType name, typename Tree::SizeType size, Pending& pending,
              bool& incomplete) const {
    if (pending.keys.empty()) return Tree::file(std::move(name), size);
    incomplete = true;
    std::vector<Tree> markers;
    markers.reserve(pending.keys.size());
    for (const UnitKey& key : pending.keys) {
      markers.push_back(Tree::file(
          NameCodec<typename Tree::NameType>::from_raw(placeholder_name({key, std::nullopt})), {}));
    }
    return Tree::from_parts(std::move(name), size, std::move(markers));
  }

  // Whether a child is the nameless stand-in of one the cull dropped.
  template <class Name>
  bool is_stand_in(const Name& name) const {
    return NameCodec<Name>::raw(name).empty();
  }

  // The units this build gave away; call once it is finished.
  std::vector<UnitKey> given() const { return log_.take(); }

 private:
  Registry& registry_;
  std::optional<DeviceNumber> root_device_;
  mutable ExportLog log_;
};

}  // namespace vorn::mpi
