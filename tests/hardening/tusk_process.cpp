#include "hardening/tusk_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tusk::hardening {

namespace {

// In the child: lays out descriptors 1 and 2, drops privileges, runs the program.
[[noreturn]] void Exec(const testing::TempDir& dir, const std::vector<std::string>& args, const RunOptions& options,
                       int out_fd, int err_fd) {
  if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
  ::dup2(err_fd, 2);
  if (options.output == Output::Closed) {
    ::close(1);
  } else {
    ::dup2(out_fd, 1);
  }
  // What the test runner ignores or blocks must not carry over into the program.
  ::signal(SIGPIPE, SIG_DFL);
  if (options.file_size_limit != 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{options.file_size_limit, options.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(124);
  }
  if (options.data_limit != 0) {
    const rlimit limit{options.data_limit, options.data_limit};
    if (::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(124);
  }
  if (options.unprivileged) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(125);
  }
  std::vector<std::string> all = options.prefix;
  all.push_back(options.program.empty() ? TuskBinary() : options.program);
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

std::string Slurp(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = testing::ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

std::string TuskVolBinary() { return (std::filesystem::path(testing::BuildDir()) / "tusk-vol").string(); }

Started StartTusk(const testing::TempDir& dir, const std::vector<std::string>& args, const RunOptions& options) {
  Started started;
  // Capture files outside the program's directory listing: the program may be run
  // as nobody, so they are opened here and handed down.
  const auto out_path = dir / ".stdout";
  const auto err_path = dir / ".stderr";
  int out_fd = -1;
  int pipe_fds[2] = {-1, -1};
  switch (options.output) {
    case Output::Captured: out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); break;
    case Output::Closed: break;
    case Output::BrokenPipe:
      if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return started;
      ::close(pipe_fds[0]);
      out_fd = pipe_fds[1];
      break;
    case Output::Full: out_fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC); break;
    case Output::Stalled: {
      if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return started;
      // Filled to the brim, then made to wait again for the program's writes.
      const std::vector<char> fill(65536, 'x');
      while (::write(pipe_fds[1], fill.data(), fill.size()) > 0) {
      }
      ::fcntl(pipe_fds[1], F_SETFL, 0);
      started.held_fd = pipe_fds[0];
      out_fd = pipe_fds[1];
      break;
    }
  }
  const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

  const pid_t pid = ::fork();
  if (pid == 0) Exec(dir, args, options, out_fd, err_fd);
  if (out_fd >= 0) ::close(out_fd);
  ::close(err_fd);
  started.pid = pid;
  return started;
}

RunResult WaitTusk(const testing::TempDir& dir, const Started& started, const RunOptions& options) {
  RunResult r;
  if (started.pid > 0) {
    int raw = 0;
    rusage usage{};
    while (::wait4(started.pid, &raw, 0, &usage) < 0 && errno == EINTR) {
    }
    r.peak_rss_kb = usage.ru_maxrss;
    r.exited = WIFEXITED(raw);
    if (r.exited) r.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
  }
  if (started.held_fd >= 0) ::close(started.held_fd);
  if (options.output == Output::Captured) r.out = Slurp(dir / ".stdout");
  r.err = Slurp(dir / ".stderr");
  return r;
}

RunResult RunTusk(const testing::TempDir& dir, const std::vector<std::string>& args, const RunOptions& options) {
  return WaitTusk(dir, StartTusk(dir, args, options), options);
}

std::string Describe(const RunResult& r) {
  std::string s;
  if (r.exited) {
    s = "exit status " + std::to_string(r.status);
  } else {
    s = "killed by signal " + std::to_string(r.signal);
  }
  return s + "; standard error:\n" + r.err;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace tusk::hardening
