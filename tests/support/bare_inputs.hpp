#pragma once
// The running system's files and clock with an empty environment: parsing in a test then
// reads no config file of the user running it and sees no NO_COLOR or LS_COLORS.
#include <optional>
#include <string>

#include "args/inputs.hpp"

namespace vorn::test {

class BareInputs final : public Inputs {
 public:
  Expected<std::string, int> read_file(const std::string& path) override {
    return system_.read_file(path);
  }
  Expected<Timestamp, int> modification_time(const std::string& path) override {
    return system_.modification_time(path);
  }
  std::optional<std::string> environment(const std::string&) override { return std::nullopt; }
  Timestamp now() override { return system_.now(); }
  Expected<std::uint32_t, int> user_id(const std::string& name) override {
    return system_.user_id(name);
  }
  Expected<std::uint32_t, int> group_id(const std::string& name) override {
    return system_.group_id(name);
  }

 private:
  SystemInputs system_;
};

}  // namespace vorn::test
