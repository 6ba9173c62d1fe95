// Placeholder until the command-line parser lands: accepts paths only.
#include "args.hpp"

namespace vorn {

std::variant<Args, ParseExit> parse_args(int argc, const char* const* argv) {
  Args args;
  for (int i = 1; i < argc; ++i) args.files.emplace_back(argv[i]);
  return args;
}

ColumnWidthDistribution Args::column_width_distribution() const {
  return ColumnWidthDistribution{ColumnWidthDistribution::Total{150}};
}

Expected<Fraction, Fraction::FromStrError> Fraction::parse(std::string_view) {
  return Fraction(0.01f);
}

}  // namespace vorn
