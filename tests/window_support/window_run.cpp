/*
 * Runs tusk as a forked child in its own directory and watches it from outside: the x11_window
 * helper and xdotool act on its window by the title tusk, while HasEnded only peeks, so that
 * WaitForExit or EndNow can still reap the child and read its status.
 */
#include "window_support/window_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "window_support/window_fixture.h"

namespace tusk::testing {

using namespace std::chrono_literals;

pid_t StartTuskInWindow(const TempDir& dir, const std::string& display, const std::vector<std::string>& args) {
  const std::string binary = TuskBinary();
  std::vector<std::string> words = {binary, "--display=window"};
  words.insert(words.end(), args.begin(), args.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    // chdir must come first, because the freopen calls below open stdout.bin and stderr.bin
    // relative to it; a failed setup step exits 126 and a failed execv 127.
    if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (std::freopen("stdout.bin", "w", stdout) == nullptr) ::_exit(126);
    if (std::freopen("stderr.bin", "w", stderr) == nullptr) ::_exit(126);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

bool WindowHelper(const std::string& display, const std::string& verb) {
  // The helper exits 0 once it has found the window titled tusk (and, for close, sent it the
  // message).
  const std::string command = "DISPLAY=" + display + " '" + std::string(TUSK_X11_HELPER) + "' " + verb + " tusk";
  return std::system(command.c_str()) == 0;
}

void PressKey(const std::string& display, const std::string& key) {
  const std::string command =
      "DISPLAY=" + display + " xdotool search --name '^tusk$' windowfocus key " + key + " >/dev/null 2>&1";
  const int pressed = std::system(command.c_str());
  (void)pressed;
}

std::string WhyNoWindowTests() {
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) return "Xvfb or xdotool is not installed";
#ifdef TUSK_SANITIZED_BUILD
  return "the window's system libraries keep blocks the leak checker reports; run in the normal build";
#else
  return {};
#endif
}

bool HasEnded(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves the child reapable; with WNOHANG a live child gives 0 and leaves si_pid at 0,
  // hence the pid check.
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

bool WaitForWindow(const std::string& display, pid_t pid) {
  while (true) {
    if (WindowHelper(display, "find")) return true;
    if (HasEnded(pid)) return false;  // left for WaitForExit
    std::this_thread::sleep_for(50ms);
  }
}

int WaitForExit(pid_t pid) {
  int status = 0;
  // Retries when a signal interrupts the wait; a child ended by SIGINT (2) comes out as 128 + 2 =
  // 130.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void EndNow(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

std::string ReadText(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace tusk::testing
