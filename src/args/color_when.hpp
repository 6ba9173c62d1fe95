#pragma once
// --color: when the chart is drawn in colour.
#include <array>

#include "args/possible_value.hpp"

namespace vorn {

enum class ColorWhen { Auto, Always, Never };

// ls spells the same choices yes and no as well.
inline constexpr std::array<PossibleValue<ColorWhen>, 3> kColorWhenValues{{
    {ColorWhen::Auto, "auto", "tty",
     "Colour when standard output is a terminal and NO_COLOR is not set"},
    {ColorWhen::Always, "always", "yes", "Colour whatever standard output is"},
    {ColorWhen::Never, "never", "no", "Never colour"},
}};

}  // namespace vorn
