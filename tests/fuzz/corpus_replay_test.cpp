// Replays the fuzzers' seed corpus through the same bodies the fuzz targets run, so every
// document and command line that once mattered keeps being checked by the ordinary build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../fuzz/targets.hpp"

namespace vorn {
namespace {

std::vector<std::filesystem::path> corpus(const std::string& kind) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(VORN_SOURCE_DIR) /
                                                           "tests/fuzz/corpus" / kind)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// valid_* must be accepted, bad_* refused, and a refusal always carries a message.
template <class Outcome>
void expect_named_outcome(const std::filesystem::path& file, const Outcome& outcome) {
  const auto name = file.filename().string();
  if (name.starts_with("valid_")) {
    EXPECT_TRUE(outcome.accepted) << outcome.message;
  }
  if (name.starts_with("bad_")) {
    EXPECT_FALSE(outcome.accepted);
  }
  if (!outcome.accepted) {
    EXPECT_NE(outcome.message, "");
  }
}

// Files named valid_* must be read and drawn, bad_* refused; anything a fuzzer added must
// at least end in one of the two, a refusal always with a message, and the run's reader
// must agree.
TEST(FuzzCorpus, EveryDocumentIsDrawnOrRefusedWithAMessage) {
  const auto files = corpus("json");
  ASSERT_GT(files.size(), 10u);
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const auto data = contents(file);
    const auto outcome = fuzz::json_document(bytes(data), data.size());
    EXPECT_EQ(outcome.disagreement, "");
    expect_named_outcome(file, outcome);
  }
}

TEST(FuzzCorpus, EveryExportIsDrawnOrRefusedWithAMessage) {
  const auto files = corpus("ncdu");
  ASSERT_GT(files.size(), 10u);
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const auto data = contents(file);
    const auto outcome = fuzz::ncdu_export(bytes(data), data.size());
    expect_named_outcome(file, outcome);
  }
}

TEST(FuzzCorpus, EveryCommandLineParsesOrExitsWithText) {
  const auto files = corpus("args");
  ASSERT_GT(files.size(), 5u);
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const auto data = contents(file);
    const auto outcome = fuzz::command_line(bytes(data), data.size());
    if (!outcome.accepted) {
      EXPECT_NE(outcome.message, "");
    }
  }
}

}  // namespace
}  // namespace vorn
