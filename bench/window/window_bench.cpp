// What watching in a window costs, under a virtual X server: the CPU time tusk takes
// to show 10 s of the show (from 0:26, the duck turning over the panorama) in a
// 960 x 720 window, beside a video player (ffplay) showing a recording of the same
// stretch at the same size; and what tusk takes while the picture holds still (the
// closing picture). Both programs' CPU is what the kernel counted for them, from a
// second after each started.
//
//   ratio         = tusk's CPU / the video player's CPU over the same stretch
//   cpu_per_s     = CPU seconds a second of show
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_environment.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Of the 12 s stretch, 10 s are measured, from 1 s in.
constexpr double kSettle = 1.0;
constexpr double kMeasured = 10.0;

fs::path BuildDir() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path().parent_path();
}

// CPU seconds process `pid` has used so far (user and system), from /proc.
double CpuSoFar(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Runs `words` on X display `display` with a silent audio device and gives the CPU
// seconds it used over `seconds`, counted from `settle` seconds after its start (so
// that starting up counts for neither program); then ends it with Ctrl+C.
double CpuOf(const std::vector<std::string>& words, const std::string& display, double settle, double seconds) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr) {
      ::_exit(126);
    }
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  const double before = CpuSoFar(pid);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double after = CpuSoFar(pid);
  // Ctrl+C, as a viewer would; a program that does not end on it is ended.
  ::kill(pid, SIGINT);
  for (int waited = 0; waited < 150 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++waited) {
    std::this_thread::sleep_for(20ms);
  }
  if (::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
  return after - before;
}

// The program measured: TUSK_BINARY when set (to compare two builds), else the build's.
std::string TuskBinary() {
  const char* given = std::getenv("TUSK_BINARY");
  return given != nullptr && *given != '\0' ? given : (BuildDir() / "tusk").string();
}

bool Ready(benchmark::State& state) {
  if (!tusk::testing::HaveProgram("Xvfb") || !tusk::testing::HaveProgram("ffplay")) {
    state.SkipWithError("Xvfb or ffplay is not installed");
    return false;
  }
  if (!fs::exists(BuildDir() / "tusk.vol")) {
    state.SkipWithError("no default data beside the build's tusk");
    return false;
  }
  return true;
}

void BM_WindowAgainstVideoPlayer(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::string tusk = TuskBinary();
  const std::string data = BuildDir().string();
  tusk::testing::TempDir dir;
  const std::string video = (dir / "stretch.mp4").string();
  const std::string record = tusk + " --data " + data + " --record " + video + " --from 25 --to 37 --size 960x720";
  if (std::system((record + " >/dev/null 2>&1").c_str()) != 0) {
    state.SkipWithError("the stretch could not be recorded");
    return;
  }
  double tusk_cpu = 0;
  double player_cpu = 0;
  for (auto _ : state) {
    tusk::testing::VirtualServer server;
    tusk_cpu = CpuOf({tusk, "--data", data, "--display=window", "--start", "25"}, server.Display(), kSettle, kMeasured);
    player_cpu =
        CpuOf({"ffplay", "-loglevel", "quiet", "-x", "960", "-y", "720", video}, server.Display(), kSettle, kMeasured);
  }
  state.counters["tusk_cpu_s"] = tusk_cpu;
  state.counters["player_cpu_s"] = player_cpu;
  state.counters["ratio"] = player_cpu > 0 ? tusk_cpu / player_cpu : 0;
}
BENCHMARK(BM_WindowAgainstVideoPlayer)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The closing picture holds for 28 s; 6 of them, from 2:30 on.
void BM_WindowWhileThePictureHolds(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::string tusk = TuskBinary();
  double cpu = 0;
  constexpr double kSeconds = 6;
  for (auto _ : state) {
    tusk::testing::VirtualServer server;
    cpu = CpuOf({tusk, "--data", BuildDir().string(), "--display=window", "--start", "2:30"}, server.Display(), kSettle,
                kSeconds);
  }
  state.counters["cpu_per_s"] = cpu / kSeconds;
}
BENCHMARK(BM_WindowWhileThePictureHolds)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
