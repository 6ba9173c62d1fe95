#pragma once
// ExcessPaths: a file that one scan met through more paths than it has links.
//
// A scan can meet one link under two paths: through a bind mount of a directory that it also
// reaches by the directory's own path, or when the tree changes while it runs; and a file
// argument given twice is met twice under one path. The record keeps every path, so
// deduplication still counts the file once in each node that holds several of them, and its
// link count is raised to its number of paths: the summary and the written document then
// hold no record with fewer links than paths, and the document reads back.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn {

struct ExcessPaths {
  std::string path;     // the first of the file's paths in byte order, to name it
  std::uint64_t links;  // the link count the file itself reported
  std::size_t paths;    // the paths it was met through, repeats counted
  friend bool operator==(const ExcessPaths&, const ExcessPaths&) = default;
};

// "warning: {quoted path} has {links} links but was met through {paths} paths (a bind mount, a
// repeated argument or a change during the scan); it counts once, as a file of {paths} links".
std::string warning_line(const ExcessPaths& excess);

}  // namespace vorn
