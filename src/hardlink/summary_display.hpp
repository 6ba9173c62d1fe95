#pragma once
// The text of a hardlink summary.
#include <string>

#include "hardlink/summary.hpp"
#include "util/bytes_format.hpp"

namespace vorn {

// The summary text: "There are no hardlinks.\n" or "Hardlinks detected! " and one of three blocks.
std::string summary_display(const Summary<Bytes>& summary, BytesFormat format);
std::string summary_display(const Summary<Blocks>& summary, PlainFormat format);
// With entry counts the last line reads "* Total shared items: …", the counts in the format.
std::string summary_display(const Summary<Items>& summary, BytesFormat format);

}  // namespace vorn
