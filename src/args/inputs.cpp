/*
 * Answers a program's questions about the outside world (files, times, environment, user and group
 * ids) in three ways. SystemInputs asks the operating system, RecordingInputs passes each question
 * to another source and notes the answer, and ReplayedInputs gives noted answers back without
 * asking the system. An answer is filed under its kind and key, with a non-zero error for a
 * failure, so failures are replayed as well as successes. Replaying works when the same questions
 * come in the same order for each key; the order between different keys does not matter.
 */
#include "args/inputs.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace vorn {
namespace {

// Reads to the end of the stream without asking for a size first, so it works for pipes as well as
// files. The descriptor stays open; closing it is the caller's part.
Expected<std::string, int> read_whole(int fd) {
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal that arrives before any data is no failure, so the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    // Text gathered so far is dropped: the caller gets the whole content or an error.
    if (n < 0) return unexpected(errno);
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// getpwnam_r and getgrnam_r with a buffer grown until the entry fits.
template <class Entry, class Lookup, class Id>
Expected<std::uint32_t, int> database_id(const std::string& name, Lookup lookup, Id id) {
  std::vector<char> buffer(1024);
  for (;;) {
    Entry entry;
    Entry* found = nullptr;
    const int error = lookup(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    // Doubles from 1 KiB up to 16 MiB; at that size ERANGE is passed on as the error, which keeps
    // the loop finite.
    if (error == ERANGE && buffer.size() < (std::size_t{1} << 24)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // The entry's strings lie in the local buffer, so only the numeric id may leave this function.
    if (found != nullptr) return static_cast<std::uint32_t>(id(*found));
    // No entry is not an error of the lookup: it answers with nothing and error 0 (or, in some
    // C libraries, ENOENT or ESRCH).
    return unexpected(error == 0 || error == ESRCH ? ENOENT : error);
  }
}

// The value fields are left at their defaults; readers must look at the error before using them.
InputAnswer error_answer(InputKind kind, const std::string& key, int error) {
  return InputAnswer{.kind = kind, .key = key, .error = error};
}

}  // namespace

Expected<std::string, int> SystemInputs::read_file(const std::string& path) {
  // Standard input is not closed afterwards, and a second read of it continues where the first
  // ended.
  if (path == "-") return read_whole(STDIN_FILENO);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unexpected(errno);
  // The error number is already inside the result here, so the close that follows cannot overwrite
  // it.
  auto text = read_whole(fd);
  ::close(fd);
  return text;
}

Expected<Timestamp, int> SystemInputs::modification_time(const std::string& path) {
  struct stat st {};
  // Follows symbolic links, so the time is that of the target; unlike in read_file, "-" is an
  // ordinary file name here.
  if (::stat(path.c_str(), &st) != 0) return unexpected(errno);
  return Timestamp{.seconds = st.st_mtim.tv_sec,
                   .nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
}

std::optional<std::string> SystemInputs::environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // A variable set to nothing is not null and comes back as an empty string, distinct from an
  // unset one.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Timestamp SystemInputs::now() {
  // The clock is read on the first call only, so that all later calls in the run agree on one
  // time.
  if (!now_) {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    now_ = Timestamp{.seconds = t.tv_sec, .nanoseconds = static_cast<std::uint32_t>(t.tv_nsec)};
  }
  return *now_;
}

Expected<std::uint32_t, int> SystemInputs::user_id(const std::string& name) {
  // The entry type is spelled out because it cannot be deduced from the arguments; the lambda
  // picks the one field that differs from the group lookup.
  return database_id<passwd>(name, ::getpwnam_r, [](const passwd& p) { return p.pw_uid; });
}

Expected<std::uint32_t, int> SystemInputs::group_id(const std::string& name) {
  return database_id<group>(name, ::getgrnam_r, [](const group& g) { return g.gr_gid; });
}

Expected<std::string, int> RecordingInputs::read_file(const std::string& path) {
  auto text = source_.read_file(path);
  // The answer is copied into the record and the original returned, so the caller sees exactly
  // what the source said.
  answers_.push_back(text ? InputAnswer{.kind = InputKind::File, .key = path, .text = *text}
                          : error_answer(InputKind::File, path, text.error()));
  return text;
}

Expected<Timestamp, int> RecordingInputs::modification_time(const std::string& path) {
  auto time = source_.modification_time(path);
  answers_.push_back(time ? InputAnswer{.kind = InputKind::ModificationTime,
                                        .key = path,
                                        .number = time->seconds,
                                        .nanoseconds = time->nanoseconds}
                          : error_answer(InputKind::ModificationTime, path, time.error()));
  return time;
}

std::optional<std::string> RecordingInputs::environment(const std::string& name) {
  auto value = source_.environment(name);
  // An unset variable has no error number of its own; ENOENT marks it, which keeps it apart from
  // one that is set but empty.
  answers_.push_back(value
                         ? InputAnswer{.kind = InputKind::Environment, .key = name, .text = *value}
                         : error_answer(InputKind::Environment, name, ENOENT));
  return value;
}

Timestamp RecordingInputs::now() {
  const Timestamp t = source_.now();
  // The key stays empty, as the question has no argument; ReplayedInputs::now looks it up with ""
  // to match.
  answers_.push_back(
      InputAnswer{.kind = InputKind::Now, .number = t.seconds, .nanoseconds = t.nanoseconds});
  return t;
}

Expected<std::uint32_t, int> RecordingInputs::user_id(const std::string& name) {
  auto id = source_.user_id(name);
  // The id shares the number field with the seconds of a time and is narrowed again on replay.
  answers_.push_back(id ? InputAnswer{.kind = InputKind::UserId, .key = name, .number = *id}
                        : error_answer(InputKind::UserId, name, id.error()));
  return id;
}

Expected<std::uint32_t, int> RecordingInputs::group_id(const std::string& name) {
  auto id = source_.group_id(name);
  answers_.push_back(id ? InputAnswer{.kind = InputKind::GroupId, .key = name, .number = *id}
                        : error_answer(InputKind::GroupId, name, id.error()));
  return id;
}

// Files each answer's position under its question. If answers 0 and 3 concern the same path, the
// list [0, 3] is reversed to [3, 0], so that next can take 0 and then 3 by cheap removals from the
// end.
ReplayedInputs::ReplayedInputs(std::vector<InputAnswer> answers) : answers_(std::move(answers)) {
  for (std::size_t i = 0; i < answers_.size(); ++i) {
    pending_[{answers_[i].kind, answers_[i].key}].push_back(i);
  }
  // Taken from the back: the first answer last.
  for (auto& [question, positions] : pending_) std::reverse(positions.begin(), positions.end());
}

// Returns null when the question was never recorded or its answers are used up. The pointer leads
// into answers_, which must not change while it is in use.
const InputAnswer* ReplayedInputs::next(InputKind kind, const std::string& key) {
  auto found = pending_.find({kind, key});
  if (found == pending_.end() || found->second.empty()) return nullptr;
  const InputAnswer* answer = &answers_[found->second.back()];
  // The time of the run stays what it was; everything else is given once.
  if (kind != InputKind::Now) found->second.pop_back();
  return answer;
}

Expected<std::string, int> ReplayedInputs::read_file(const std::string& path) {
  const InputAnswer* a = next(InputKind::File, path);
  // ENODATA tells a question without a recorded answer from a recorded failure, which keeps its
  // own number.
  if (a == nullptr) return unexpected(ENODATA);
  if (a->error != 0) return unexpected(a->error);
  return a->text;
}

Expected<Timestamp, int> ReplayedInputs::modification_time(const std::string& path) {
  const InputAnswer* a = next(InputKind::ModificationTime, path);
  if (a == nullptr) return unexpected(ENODATA);
  if (a->error != 0) return unexpected(a->error);
  return Timestamp{.seconds = a->number, .nanoseconds = a->nanoseconds};
}

std::optional<std::string> ReplayedInputs::environment(const std::string& name) {
  const InputAnswer* a = next(InputKind::Environment, name);
  // An unrecorded variable is taken as unset, since this return type has no room for an error.
  if (a == nullptr || a->error != 0) return std::nullopt;
  return a->text;
}

Timestamp ReplayedInputs::now() {
  const InputAnswer* a = next(InputKind::Now, "");
  // A record without the time comes from a run that never asked for it; this one asks only
  // if it parses differently, which cannot happen: the epoch is as good an answer as any.
  if (a == nullptr) return Timestamp{};
  return Timestamp{.seconds = a->number, .nanoseconds = a->nanoseconds};
}

Expected<std::uint32_t, int> ReplayedInputs::user_id(const std::string& name) {
  const InputAnswer* a = next(InputKind::UserId, name);
  if (a == nullptr) return unexpected(ENODATA);
  if (a->error != 0) return unexpected(a->error);
  // The recorded number came from a 32-bit id, so narrowing it loses nothing.
  return static_cast<std::uint32_t>(a->number);
}

Expected<std::uint32_t, int> ReplayedInputs::group_id(const std::string& name) {
  // Users and groups are separate kinds, so a user and a group of the same name do not take each
  // other's answers.
  const InputAnswer* a = next(InputKind::GroupId, name);
  if (a == nullptr) return unexpected(ENODATA);
  if (a->error != 0) return unexpected(a->error);
  return static_cast<std::uint32_t>(a->number);
}

}  // namespace vorn
