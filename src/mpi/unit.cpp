/*
 * Turns chosen entries of a listed directory into bytes, and such bytes back into a listing that
 * can be built. encode_unit writes the header, the chain of directories from the outermost down,
 * then the entries; Unit::decode reads the same fields in the same order, so both must change
 * together. Unit::adopt then rebuilds the chain from the decoded names and statuses, passing views
 * and pointers into the unit's own storage.
 */
#include "mpi/unit.hpp"

#include <algorithm>

#include "mpi/wire.hpp"

namespace vorn::mpi {
namespace {

void write_status(WireWriter& out, const Metadata& m) {
  out.flag(m.is_dir);
  out.u64(m.dev);
  out.u64(m.ino);
  out.u64(m.nlink);
  out.u64(m.len);
  out.u64(m.blocks);
  out.flag(m.mount_root);
  out.flag(m.is_regular);
  out.u64(static_cast<std::uint64_t>(m.kind));
}

Metadata read_status(WireReader& in) {
  Metadata m;
  m.is_dir = in.flag();
  m.dev = in.u64();
  m.ino = in.u64();
  m.nlink = static_cast<std::uint32_t>(in.u64());
  m.len = in.u64();
  m.blocks = in.u64();
  m.mount_root = in.flag();
  m.is_regular = in.flag();
  const std::uint64_t kind = in.u64();
  if (kind > static_cast<std::uint64_t>(FileKind::CharDevice)) in.fail();
  // After any failed read the kind becomes Plain, so no number beyond the last FileKind is cast;
  // decode rejects the unit at its end.
  m.kind = in.ok() ? static_cast<FileKind>(kind) : FileKind::Plain;
  return m;
}

}  // namespace

std::string encode_unit(const UnitHeader& header, const fs_scan::Directory& directory,
                        const std::vector<std::size_t>& indices, bool with_status) {
  WireWriter out;
  out.u64(header.key.rank);
  out.u64(header.key.id);
  out.u64(header.depth);
  out.flag(header.root_device.has_value());
  // Written as 0 when absent, so the reader can consume it unconditionally; the flag tells no
  // device from device 0.
  out.u64(header.root_device.value_or(0));
  std::vector<const fs_scan::Directory*> chain;
  // Walking up gives the innermost directory first: for a/b/c the chain is c, b, a, and the
  // reversed loop below writes a first.
  for (const fs_scan::Directory* d = &directory; d != nullptr; d = d->parent()) chain.push_back(d);
  out.u64(chain.size());
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const fs_scan::Directory& d = **it;
    out.bytes(d.name());
    out.u64(d.dev());
    out.u64(d.ino());
    // Re-created with this flag, the directory is a mount root exactly when it was one.
    out.flag(d.is_mount());
  }
  out.u64(indices.size());
  for (const std::size_t i : indices) {
    out.bytes(directory.entry_name(i));
    out.flag(with_status);
    if (with_status) write_status(out, directory.entry(i).metadata);
  }
  return std::move(out).take();
}

std::optional<Unit> Unit::decode(std::string_view bytes) {
  WireReader in(bytes);
  Unit unit;
  unit.header_.key.rank = in.u64();
  unit.header_.key.id = in.u64();
  unit.header_.depth = in.u64();
  const bool has_device = in.flag();
  const DeviceNumber device = in.u64();
  if (has_device) unit.header_.root_device = device;
  auto read_name = [&]() {
    const std::string_view n = in.bytes();
    // An offset, not a view, because appending can move the buffer. The NUL serves c_name and is
    // not counted: after "ab" at 0, the next name starts at 3.
    const Name name{unit.names_.size(), n.size()};
    unit.names_.append(n).push_back('\0');
    return name;
  };
  const std::uint64_t levels = in.u64();
  // A level takes at least four bytes (name length, device, inode, flag), so with 20 bytes left a
  // count of 6 is refused before reserving. adopt and path rely on there being at least one level.
  if (levels == 0 || !in.can_hold(levels, 4)) return std::nullopt;
  unit.place_.reserve(levels);
  for (std::uint64_t l = 0; l < levels; ++l) {
    Level level{.name = read_name()};
    level.metadata.is_dir = true;
    level.metadata.dev = in.u64();
    level.metadata.ino = in.u64();
    level.metadata.mount_root = in.flag();
    unit.place_.push_back(level);
  }
  const std::uint64_t count = in.u64();
  if (!in.can_hold(count, 2)) return std::nullopt;
  unit.entries_.reserve(count);
  for (std::uint64_t e = 0; e < count; ++e) {
    Item item{.name = read_name()};
    item.has_status = in.flag();
    if (item.has_status) item.metadata = read_status(in);
    unit.entries_.push_back(item);
  }
  // Failed reads give zeros and empty names, so one check here covers them all; leftover bytes
  // also reject the unit.
  if (!in.ok() || !in.at_end()) return std::nullopt;
  return unit;
}

fs_scan::Listing Unit::adopt(const fs_scan::EntryFilter* filter, fs_scan::LeftOut left_out,
                             bool defer_status) {
  ancestors_.clear();
  const fs_scan::Directory* parent = nullptr;
  // Stops before the last level, which is the directory being adopted; with a single level its
  // parent stays null.
  for (std::size_t l = 0; l + 1 < place_.size(); ++l) {
    ancestors_.push_back(std::make_unique<fs_scan::Directory>(
        parent, name(place_[l].name), c_name(place_[l].name), place_[l].metadata));
    parent = ancestors_.back().get();
  }
  std::vector<fs_scan::AdoptedEntry> entries;
  entries.reserve(entries_.size());
  for (const Item& item : entries_) {
    entries.push_back(fs_scan::AdoptedEntry{
        .name = name(item.name), .metadata = item.has_status ? &item.metadata : nullptr});
  }
  const Level& self = place_.back();
  return fs_scan::adopt_directory(parent, name(self.name), c_name(self.name), self.metadata,
                                  entries, filter, left_out, defer_status);
}

std::string Unit::path() const {
  std::string out(name(place_.front().name));
  // Appended in place, as join_path would, so a deep place costs linear time.
  for (std::size_t l = 1; l < place_.size(); ++l) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += name(place_[l].name);
  }
  return out;
}

}  // namespace vorn::mpi
