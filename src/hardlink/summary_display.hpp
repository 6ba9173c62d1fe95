#pragma once
// The text of a hardlink summary.
#include <string>

#include "hardlink/summary.hpp"
#include "util/bytes_format.hpp"

namespace vorn {

// The summary text: "There are no hardlinks.\n" or "Hardlinks detected! " and one of three
// blocks; or, when the records' link counts are not known (an export that gives none), a
// block that says so and counts the links met.
std::string summary_display(const Summary<Bytes>& summary, BytesFormat format,
                            bool links_known = true);
std::string summary_display(const Summary<Blocks>& summary, PlainFormat format,
                            bool links_known = true);
// With entry counts the last line reads "* Total shared items: …", the counts in the format.
std::string summary_display(const Summary<Items>& summary, BytesFormat format,
                            bool links_known = true);

}  // namespace vorn
