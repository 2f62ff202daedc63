// Playback cost: one second of the default soundtrack rendered at 48 kHz stereo, beside
// the yardstick of copying one second of such samples. The share of a core that
// playback takes is the render time per second of music: 1 / music_seconds_per_second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "machine/audio_timeline.h"
#include "music/module_renderer.h"
#include "platform/os/data_files.h"
#include "platform/os/posix_files.h"

namespace {

using tusk::machine::kAudioChannels;
using tusk::machine::kSampleRateHz;

// The built soundtrack: the data directory, beside the program, or beside the build's
// tusk (one directory up from the benchmarks).
std::vector<uint8_t> Soundtrack() {
  std::string path =
      tusk::platform::FindDataFile("", tusk::platform::kSoundtrackName, tusk::platform::Found::RegularFile);
  if (path.empty()) {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    path = (exe.parent_path().parent_path() / tusk::platform::kSoundtrackName).string();
  }
  std::vector<uint8_t> bytes;
  std::string error;
  tusk::platform::PosixFiles files;
  if (!tusk::music::LoadModuleFile(files, path, bytes, error)) bytes.clear();
  return bytes;
}

void BM_RenderOneSecondOfTheSoundtrack(benchmark::State& state) {
  static const std::vector<uint8_t> kBytes = Soundtrack();
  std::string error;
  auto renderer = tusk::music::ModuleRenderer::Open(kBytes, error);
  if (renderer == nullptr) {
    state.SkipWithError(("no default soundtrack: " + error).c_str());
    return;
  }
  std::vector<int16_t> second(kSampleRateHz * kAudioChannels);
  for (auto _ : state) {
    renderer->Render(second.data(), kSampleRateHz);  // the module loops: always music
    benchmark::DoNotOptimize(second.data());
    benchmark::ClobberMemory();
  }
  state.counters["music_seconds_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSampleRateHz * kAudioChannels * 2);
}
BENCHMARK(BM_RenderOneSecondOfTheSoundtrack)->Unit(benchmark::kMillisecond);

void BM_CopyOneSecondOfSamples(benchmark::State& state) {
  std::vector<int16_t> from(kSampleRateHz * kAudioChannels, 1234), to(kSampleRateHz * kAudioChannels);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size() * sizeof(int16_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.counters["music_seconds_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSampleRateHz * kAudioChannels * 2);
}
BENCHMARK(BM_CopyOneSecondOfSamples)->Unit(benchmark::kMillisecond);

}  // namespace
