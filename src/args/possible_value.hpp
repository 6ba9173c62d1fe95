#pragma once
// One command-line value of an enumerated option, with its help in the long help.
#include <string_view>

namespace vorn {

template <class E>
struct PossibleValue {
  E value;
  std::string_view name;
  std::string_view hidden_alias;
  std::string_view help;
};

}  // namespace vorn
