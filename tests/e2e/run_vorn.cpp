// The child gets three pipes for its standard streams and a fourth, close-on-exec, that
// carries errno back if exec fails. Between fork and exec the child only calls
// async-signal-safe functions, since the test process may have other threads. The parent
// multiplexes writing stdin and reading stdout/stderr with poll until all are done.
#include "e2e/run_vorn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace vorn::test {
namespace {

struct Pipe {
  int read = -1;
  int write = -1;
  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

enum class StdoutMode { Normal, ClosedReader, NonBlockingSlowReader };

[[noreturn]] void child(const Pipe& in, const Pipe& out, const Pipe& err, const Pipe& report,
                        char* const* argv, char* const* envp, const char* cwd,
                        const rlimit* open_files) {
  // The parent ignores SIGPIPE; the child starts with the default disposition.
  ::signal(SIGPIPE, SIG_DFL);
  if (::dup2(in.read, STDIN_FILENO) < 0 || ::dup2(out.write, STDOUT_FILENO) < 0 ||
      ::dup2(err.write, STDERR_FILENO) < 0 || (cwd != nullptr && ::chdir(cwd) != 0) ||
      (open_files != nullptr && ::setrlimit(RLIMIT_NOFILE, open_files) != 0)) {
    int e = errno;
    (void)!::write(report.write, &e, sizeof e);
    ::_exit(127);
  }
  ::execve(argv[0], argv, envp);
  int e = errno;
  (void)!::write(report.write, &e, sizeof e);
  ::_exit(127);
}

RunResult run(const std::vector<std::string>& argv, const std::string& stdin_text,
              const std::string& working_directory, const std::vector<std::string>& extra_env,
              StdoutMode mode, std::optional<unsigned long> open_files) {
  RunResult result;
  if (argv.empty()) {
    result.status = 127;
    result.err = "run_process: no program given";
    return result;
  }
  // A child that exits without reading its input must not kill the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> words = argv;
  std::vector<char*> cargv;
  for (auto& w : words) cargv.push_back(w.data());
  cargv.push_back(nullptr);
  const char* cwd = working_directory.empty() ? nullptr : working_directory.c_str();
  // The environment is built before fork: the child must not allocate.
  // What the user running the tests has set for vorn (a config file, colours) stays out: the
  // config is looked for where there is none, unless the test says otherwise.
  std::vector<std::string> env;
  std::vector<std::string> extra = {"XDG_CONFIG_HOME=/nonexistent/vorn-tests"};
  extra.insert(extra.end(), extra_env.begin(), extra_env.end());
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto name = entry.substr(0, entry.find('=') + 1);
    bool replaced = name == "VORN_CONFIG=" || name == "NO_COLOR=" || name == "LS_COLORS=";
    for (const auto& more : extra) replaced = replaced || more.starts_with(name);
    if (!replaced) env.push_back(entry);
  }
  for (const auto& more : extra) {
    // A later entry of the same name (the test's) replaces the default.
    const auto name = more.substr(0, more.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(more);
  }
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  Pipe in, out, err, report;
  if (!in.open() || !out.open() || !err.open() || !report.open()) {
    result.status = 127;
    result.err = std::string("run_process: pipe: ") + std::strerror(errno);
    return result;
  }
  // The flag belongs to the pipe's open file description, which the child shares.
  if (mode == StdoutMode::NonBlockingSlowReader) {
    ::fcntl(out.write, F_SETFL, ::fcntl(out.write, F_GETFL) | O_NONBLOCK);
  }
  rlimit limit{};
  if (open_files) limit.rlim_cur = limit.rlim_max = *open_files;
  const pid_t pid = ::fork();
  if (pid == 0) {
    child(in, out, err, report, cargv.data(), cenv.data(), cwd, open_files ? &limit : nullptr);
  }
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);
  close_fd(report.write);
  // Once the child has exec'd, the parent holds the only read end: closing it leaves the
  // child writing into a pipe nobody reads.
  if (mode == StdoutMode::ClosedReader) close_fd(out.read);
  if (pid < 0) {
    result.status = 127;
    result.err = std::string("run_process: fork: ") + std::strerror(errno);
    for (int* fd : {&in.write, &out.read, &err.read, &report.read}) close_fd(*fd);
    return result;
  }

  // A reader that comes late lets the child fill the pipe first.
  if (mode == StdoutMode::NonBlockingSlowReader) ::usleep(300000);

  std::size_t written = 0;
  if (stdin_text.empty()) close_fd(in.write);
  // A blocking write larger than the pipe's room would wait for the child to read while
  // the child may be waiting for us to drain its output.
  if (in.write >= 0) ::fcntl(in.write, F_SETFL, ::fcntl(in.write, F_GETFL) | O_NONBLOCK);
  char buffer[65536];
  while (in.write >= 0 || out.read >= 0 || err.read >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (in.write >= 0) fds[n++] = {in.write, POLLOUT, 0};
    if (out.read >= 0) fds[n++] = {out.read, POLLIN, 0};
    if (err.read >= 0) fds[n++] = {err.read, POLLIN, 0};
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in.write) {
        const ssize_t w =
            ::write(in.write, stdin_text.data() + written, stdin_text.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // The child may have closed its input early; what it did not read is dropped.
        if ((w < 0 && errno != EINTR && errno != EAGAIN) || written == stdin_text.size()) {
          close_fd(in.write);
        }
        continue;
      }
      int& fd = fds[i].fd == out.read ? out.read : err.read;
      std::string& sink = fds[i].fd == out.read ? result.out : result.err;
      const ssize_t r = ::read(fd, buffer, sizeof buffer);
      if (r > 0) {
        sink.append(buffer, static_cast<std::size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        close_fd(fd);
      }
    }
  }
  for (int* fd : {&in.write, &out.read, &err.read}) close_fd(*fd);

  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  int exec_errno = 0;
  const bool exec_failed = ::read(report.read, &exec_errno, sizeof exec_errno) ==
                           static_cast<ssize_t>(sizeof exec_errno);
  close_fd(report.read);
  if (exec_failed) {
    result.status = 127;
    result.err += "run_process: cannot start " + argv[0] + ": " + std::strerror(exec_errno);
    return result;
  }
  if (WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.status = 128 + WTERMSIG(wstatus);
  }
  return result;
}

}  // namespace

RunResult run_process(const std::vector<std::string>& argv, const std::string& stdin_text,
                      const std::string& working_directory,
                      const std::vector<std::string>& extra_env,
                      std::optional<unsigned long> open_files) {
  return run(argv, stdin_text, working_directory, extra_env, StdoutMode::Normal, open_files);
}

RunResult run_vorn_into_closed_pipe(std::vector<std::string> args, std::string stdin_text) {
  args.insert(args.begin(), VORN_BINARY);
  return run(args, stdin_text, "", {}, StdoutMode::ClosedReader, std::nullopt);
}

RunResult run_vorn_into_nonblocking_pipe(std::vector<std::string> args,
                                         std::string working_directory) {
  args.insert(args.begin(), VORN_BINARY);
  return run(args, "", working_directory, {}, StdoutMode::NonBlockingSlowReader, std::nullopt);
}

RunResult run_vorn(std::vector<std::string> args, std::string stdin_text,
                   std::string working_directory, std::vector<std::string> extra_env,
                   std::optional<unsigned long> open_files) {
  args.insert(args.begin(), VORN_BINARY);
  return run_process(args, stdin_text, working_directory, extra_env, open_files);
}

}  // namespace vorn::test
