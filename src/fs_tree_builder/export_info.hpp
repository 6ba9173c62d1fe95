#pragma once
// ExportInfo: the get_info result of a scan for an ncdu export. Besides what the chart needs
// it keeps what each outcome of get_info tells of the entry (its sizes, device, inode, link
// count and kind, a failed read, an exclusion) and hands it to the entry's node name, and the
// lister keeps what the filter leaves out, marked, so that the export names it.
#include <memory>
#include <string>
#include <utility>

#include "fs_tree_builder.hpp"
#include "ncdu/entry.hpp"

namespace vorn::fs_scan {

template <Size S>
struct ExportInfo {
  using Name = ncdu::ExportName;
  static constexpr LeftOut kLeftOut = LeftOut::Marked;

  S size{};
  std::unique_ptr<Directory> directory;
  ncdu::EntryFacts facts;

  static Name root_name(std::string root) { return Name{OsStringDisplay(std::move(root)), {}}; }
  static ExportInfo unreadable() { return {.facts = {.read_error = true}}; }
  // Not entered, so nothing of it counts; written like an entry whose status failed.
  static ExportInfo repeat(const Metadata&) { return {.facts = {.read_error = true}}; }
  // A subdirectory left out for what it holds was read, and stays a directory; a name left out
  // was never read.
  static ExportInfo left_out(const Metadata& m) {
    ncdu::EntryFacts facts = m.is_dir ? of(m) : ncdu::EntryFacts{};
    facts.excluded = ncdu::Exclusion::Pattern;
    return {.facts = facts};
  }
  static ExportInfo leaf(S size, const Metadata& m) { return {.size = size, .facts = of(m)}; }
  static ExportInfo other_file_system(S size, const Metadata& m) {
    ncdu::EntryFacts facts = of(m);
    facts.excluded = ncdu::Exclusion::OtherFileSystem;
    return {.size = size, .facts = facts};
  }
  static ExportInfo unlisted(S size, const Metadata& m) {
    ncdu::EntryFacts facts = of(m);
    facts.read_error = true;
    return {.size = size, .facts = facts};
  }
  static ExportInfo listed(S size, const Metadata& m, std::unique_ptr<Directory> directory,
                           bool partly) {
    ncdu::EntryFacts facts = of(m);
    facts.read_error = partly;
    return {.size = size, .directory = std::move(directory), .facts = facts};
  }

  std::size_t child_count() const { return directory ? directory->size() : 0; }
  Name child_name(std::size_t i) const {
    return Name{OsStringDisplay(std::string(directory->entry_name(i))), {}};
  }
  FsPath child_path(const FsPath&, std::size_t i) const { return FsPath{directory.get(), i, {}}; }
  void complete_name(Name& name) const { name.facts = facts; }

 private:
  static ncdu::EntryFacts of(const Metadata& m) {
    return {.asize = m.len,
            .blocks = m.blocks,
            .dev = m.dev,
            .ino = m.ino,
            .nlink = m.nlink,
            .kind = m.is_dir       ? ncdu::Kind::Directory
                    : m.is_regular ? ncdu::Kind::Regular
                                   : ncdu::Kind::Other};
  }
};

}  // namespace vorn::fs_scan
