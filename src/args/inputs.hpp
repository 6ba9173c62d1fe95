#pragma once
// Inputs: everything a run reads besides the tree it measures.
//
// Option values that need outside facts (the patterns of an --exclude-from file, a default
// read from a configuration file, a time "ago", a file's modification time, a user's id) are
// resolved while the command line is parsed, through one Inputs. vorn asks the system; the
// ranks of vorn-mpi must all see the same answers, and only one of them may read standard
// input, so rank 0 parses through a RecordingInputs, hands the record to the other ranks, and
// they parse through a ReplayedInputs of it. Parsing is deterministic given the answers, so
// every rank asks the same questions in the same order and ends with the same Args.
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/expected.hpp"

namespace vorn {

// A point in time as the file system gives it: seconds since the epoch (negative before
// 1970) and nanoseconds within the second.
struct Timestamp {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

// The questions a run asks of the world besides the tree; errors are errno values.
class Inputs {
 public:
  virtual ~Inputs() = default;
  // The whole content of a file; "-" reads standard input to its end.
  virtual Expected<std::string, int> read_file(const std::string& path) = 0;
  // The modification time of a file, following symbolic links.
  virtual Expected<Timestamp, int> modification_time(const std::string& path) = 0;
  // An environment variable's value; nothing when it is not set.
  virtual std::optional<std::string> environment(const std::string& name) = 0;
  // The time the run started: the same value at every call.
  virtual Timestamp now() = 0;
  // The id of a user or group named in the system's databases; ENOENT when there is none.
  virtual Expected<std::uint32_t, int> user_id(const std::string& name) = 0;
  virtual Expected<std::uint32_t, int> group_id(const std::string& name) = 0;
};

// The running system's answers.
class SystemInputs final : public Inputs {
 public:
  Expected<std::string, int> read_file(const std::string& path) override;
  Expected<Timestamp, int> modification_time(const std::string& path) override;
  std::optional<std::string> environment(const std::string& name) override;
  Timestamp now() override;
  Expected<std::uint32_t, int> user_id(const std::string& name) override;
  Expected<std::uint32_t, int> group_id(const std::string& name) override;

 private:
  std::optional<Timestamp> now_;
};

// Which question an answer is to.
enum class InputKind : std::uint8_t {
  File,
  ModificationTime,
  Environment,
  Now,
  UserId,
  GroupId,
};

// One question and its answer, as recorded: `error` is 0 for an answer (an unset environment
// variable is ENOENT); `text` holds a file's content or a variable's value, `number` and
// `nanoseconds` a time or an id.
struct InputAnswer {
  InputKind kind = InputKind::File;
  std::string key;
  int error = 0;
  std::string text;
  std::int64_t number = 0;
  std::uint32_t nanoseconds = 0;

  friend bool operator==(const InputAnswer&, const InputAnswer&) = default;
};

// Asks `source` and keeps every question with its answer, in the order asked.
class RecordingInputs final : public Inputs {
 public:
  explicit RecordingInputs(Inputs& source) : source_(source) {}

  Expected<std::string, int> read_file(const std::string& path) override;
  Expected<Timestamp, int> modification_time(const std::string& path) override;
  std::optional<std::string> environment(const std::string& name) override;
  Timestamp now() override;
  Expected<std::uint32_t, int> user_id(const std::string& name) override;
  Expected<std::uint32_t, int> group_id(const std::string& name) override;

  // The record, in the order the questions were asked.
  const std::vector<InputAnswer>& answers() const { return answers_; }

 private:
  Inputs& source_;
  std::vector<InputAnswer> answers_;
};

// Answers from a record: each question gets the answers recorded for it in their order (a
// file read twice, standard input among them, gives what the first reading gave, then what
// the second gave). A question the record does not hold fails with ENODATA.
class ReplayedInputs final : public Inputs {
 public:
  explicit ReplayedInputs(std::vector<InputAnswer> answers);

  Expected<std::string, int> read_file(const std::string& path) override;
  Expected<Timestamp, int> modification_time(const std::string& path) override;
  std::optional<std::string> environment(const std::string& name) override;
  Timestamp now() override;
  Expected<std::uint32_t, int> user_id(const std::string& name) override;
  Expected<std::uint32_t, int> group_id(const std::string& name) override;

 private:
  const InputAnswer* next(InputKind kind, const std::string& key);

  std::vector<InputAnswer> answers_;
  // Per question, the positions of its answers not given yet, first first.
  std::map<std::pair<InputKind, std::string>, std::vector<std::size_t>> pending_;
};

}  // namespace vorn
