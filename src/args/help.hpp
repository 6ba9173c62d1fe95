#pragma once
// The help texts of the command line: a short form for -h and a long form for --help,
// both rendered from the options the parser was configured with.
// The parser's formatter header uses std::function without including it.
#include <functional>
// clang-format off
#include <CLI/FormatterFwd.hpp>
// clang-format on

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::args {

// One value of an enumerated option as the long help lists it.
struct ValueHelp {
  std::string_view name;
  std::string_view help;
};

// Renders both help texts; the parser calls it for -h and --help.
class HelpFormatter final : public CLI::FormatterBase {
 public:
  // Lists the option's possible values: their names in the short help, with help in the long.
  void set_possible_values(const CLI::Option* option, std::vector<ValueHelp> values);

  // The program the help is of: its name starts the examples; vorn-mpi's help says how it runs.
  void set_program(std::string_view name, bool mpi);

  // AppFormatMode::All gives the long help, any other mode the short help.
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;

 private:
  std::map<const CLI::Option*, std::vector<ValueHelp>> possible_values_;
  std::string_view program_ = "vorn";
  bool mpi_ = false;
};

// The usage line, followed by a line feed.
std::string usage_line(const CLI::App& app);

}  // namespace vorn::args
