#pragma once
// The bodies of the fuzz targets, shared with the test that replays the seed corpus, so a
// corpus file exercises exactly the code the fuzzer exercised when it found it.
//
// Each body takes arbitrary bytes and must come back without crashing, leaking or tripping
// a sanitizer; a rejected input is fine as long as it is rejected with a message.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/json_input.hpp"
#include "app/shape_tree.hpp"
#include "args.hpp"
#include "data_tree/reflection.hpp"
#include "json_data.hpp"
#include "ncdu/reader.hpp"
#include "support/json_chart.hpp"
#include "visualizer.hpp"

namespace vorn::fuzz {

// What one input led to, for the replay test to check.
struct Outcome {
  bool accepted = false;  // the document was read and drawn / the command line parsed
  std::string message;    // the error or exit text when it was not
  // For a document: how the reader a JSON-input run uses, which builds the tree as it reads,
  // parted from reading the records and rebuilding the tree; empty when they agree.
  std::string disagreement;
};

// A memory file holding the bytes, read from its start; -1 when none can be made.
inline int memory_file(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("vorn-fuzz", MFD_CLOEXEC);
  if (fd < 0) return fd;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// Reads the bytes as a run does, the tree built as it is read: the same refusal as reading the
// records (`refusal`, empty when they were read), and a noted excess exactly when the records'
// tree does not rebuild (`rebuilds`); otherwise what differs.
inline std::string chart_reader_disagreement(const std::uint8_t* data, std::size_t size,
                                             const std::string& refusal, bool rebuilds) {
  const int fd = memory_file(data, size);
  if (fd < 0) return "";
  auto document = read_json_chart_document(fd);
  ::close(fd);
  if (!document) {
    return document.error() == refusal ? "" : "refused with: " + document.error();
  }
  if (!refusal.empty()) return "read what the records' reader refused";
  const bool excess =
      std::visit([](const auto& body) { return body.excess.has_value(); }, *document);
  return excess == !rebuilds ? "" : "a noted excess and the rebuild disagree";
}

// Reads the bytes as a JSON document from a memory file, rebuilds the tree and draws it.
inline Outcome json_document(const std::uint8_t* data, std::size_t size) {
  Outcome outcome;
  const int fd = memory_file(data, size);
  if (fd < 0) return outcome;
  auto document = read_json_document(fd);
  ::close(fd);
  if (!document) {
    outcome.message = document.error();
    outcome.disagreement = chart_reader_disagreement(data, size, outcome.message, true);
    return outcome;
  }
  const bool rebuilds = std::visit(
      [](const auto& body) { return par_try_into_tree(body.tree).has_value(); }, document->body);
  outcome.disagreement = chart_reader_disagreement(data, size, "", rebuilds);
  const ColumnWidthDistribution widths{ColumnWidthDistribution::Total{100}};
  auto text = std::visit(
      [&]<Size S>(JsonTree<S>& body) -> Expected<std::string, RuntimeError> {
        if constexpr (std::is_same_v<S, Bytes>) {
          return test::visualize_json_tree(std::move(body),
                                           ChartOutput{.column_width_distribution = widths,
                                                       .bytes_format = BytesFormat::MetricUnits,
                                                       .escape_control_characters = true});
        } else {
          return test::visualize_json_tree(std::move(body),
                                           ChartOutput{.column_width_distribution = widths,
                                                       .direction = Direction::TopDown,
                                                       .bar_alignment = BarAlignment::Right});
        }
      },
      document->body);
  if (!text) {
    outcome.message = to_string(text.error());
    return outcome;
  }
  outcome.accepted = true;
  return outcome;
}

// Reads the bytes as an ncdu export, with a depth limit and hardlinks recorded, and draws the
// chart as an ncdu-input run does: culled, sorted and deduplicated, then the summary.
inline Outcome ncdu_export(const std::uint8_t* data, std::size_t size) {
  Outcome outcome;
  const int fd = memory_file(data, size);
  if (fd < 0) return outcome;
  auto import = ncdu::read_export<ncdu::BlockSizeOf, true>(fd, 4);
  ::close(fd);
  if (!import) {
    outcome.message = to_string(import.error());
    return outcome;
  }
  const Aware<Bytes> handler(std::move(*import->links));
  shape_tree(import->tree, handler, ScanOptions{.min_ratio = 0.01f});
  import->tree.name_mut() = std::move(import->root_name);
  const Visualizer<OsStringDisplay, Bytes> visualizer{
      .column_width_distribution = ColumnWidthDistribution{ColumnWidthDistribution::Total{100}},
      .data_tree = import->tree,
      .bytes_format = BytesFormat::MetricUnits,
      .escape_control_characters = true};
  (void)visualizer.text();
  (void)HardlinkSubroutines<Aware<Bytes>>::summary_text(handler, BytesFormat::MetricUnits);
  outcome.accepted = true;
  return outcome;
}

// Splits the bytes at NUL into arguments after a program name and parses them.
inline Outcome command_line(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"vorn"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  std::vector<const char*> argv;
  for (const auto& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  auto parsed = parse_args(static_cast<int>(words.size()), argv.data());
  Outcome outcome;
  if (auto* exit = std::get_if<ParseExit>(&parsed)) {
    outcome.message = exit->err.empty() ? exit->out : exit->err;
    return outcome;
  }
  auto& args = std::get<Args>(parsed);
  (void)args.column_width_distribution();
  outcome.accepted = true;
  return outcome;
}

}  // namespace vorn::fuzz
