// How much faster than real time the show runs unseen, and how much faster it records,
// beside the yardstick of FFmpeg's H.264 encoder alone encoding the same frames,
// composed beforehand and held in memory, with the same settings and timestamps.
//
// x_real_time = seconds of show / seconds of wall-clock time. The machine's load
// shows in every figure alike; the ratio of recording to yardstick is what the
// recorder itself adds (the show, composing the pictures, the sound, the file).
// cpu_s_per_show_s = the CPU time of all the process's threads (the encoder's too)
// for each second of show: a machine with N idle cores can do no better than N / it
// times real time, whatever else runs beside the benchmark.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "app/recording.h"
#include "music/module_renderer.h"
#include "music/soundtrack_player.h"
#include "platform/os/posix_files.h"
#include "platform/record/video_recorder.h"
#include "platform/record/yuv_picture.h"
#include "platform/text/screen_image.h"
#include "show/show.h"
#include "show/unseen_show.h"

namespace {

namespace fs = std::filesystem;
using tusk::machine::RetraceSeconds;

// The stretch recorded beside the yardstick: the duck turning over the panorama.
constexpr uint64_t kStretchFrom = 1401;  // 20 s
constexpr uint64_t kStretchTo = 1752;    // 25 s

// The build's default data, found beside the benchmarks' directory.
fs::path BuildDir() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path().parent_path();
}

// The default data, with console text and notes going nowhere.
struct DefaultData {
  DefaultData() {
    settings.volume_path = (BuildDir() / "tusk.vol").string();
    std::string error;
    tusk::music::LoadModuleFile(files, (BuildDir() / "tusk.xm").string(), soundtrack, error);
  }
  tusk::app::UnseenRun Unseen() { return {files, settings.volume_path}; }
  tusk::platform::PosixFiles files;
  tusk::app::ShowSettings settings;
  std::vector<uint8_t> soundtrack;
  tusk::machine::NullSink nowhere;
  tusk::machine::Diagnostics notes{nowhere};
};

bool DataPresent(benchmark::State& state) {
  if (fs::exists(BuildDir() / "tusk.vol") && fs::exists(BuildDir() / "tusk.xm")) return true;
  state.SkipWithError("no default data beside the build's tusk");
  return false;
}

void ReportSpeed(benchmark::State& state, double show_seconds_each) {
  state.counters["x_real_time"] =
      benchmark::Counter(show_seconds_each * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The CPU time of every thread of the process so far, in seconds.
double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void ReportCpu(benchmark::State& state, double cpu_seconds, double show_seconds_each) {
  state.counters["cpu_s_per_show_s"] = cpu_seconds / (show_seconds_each * static_cast<double>(state.iterations()));
}

void BM_WholeShowUnseen(benchmark::State& state) {
  if (!DataPresent(state)) return;
  DefaultData data;
  uint64_t last = 0;
  for (auto _ : state) last = tusk::app::MeasureTimeline(data.Unseen()).last;
  ReportSpeed(state, RetraceSeconds(last + 1));
}
BENCHMARK(BM_WholeShowUnseen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program's own recording, with a progress bar nowhere and the file thrown away.
void Record(benchmark::State& state, uint64_t from, uint64_t to) {
  if (!DataPresent(state)) return;
  const fs::path file = fs::temp_directory_path() / ("tusk-bench-" + std::to_string(::getpid()) + ".mp4");
  tusk::app::OutputRequest request;
  request.video.path = file.string();
  request.video.overwrite = true;
  request.from_retrace = from;
  request.to_retrace = to;
  DefaultData data;
  double cpu = 0;
  for (auto _ : state) {
    const double cpu_before = ProcessCpuSeconds();
    tusk::machine::FrameClock clock(tusk::machine::ClockMode::Virtual);
    tusk::music::SoundtrackPlayer player(clock, data.soundtrack, false);
    const tusk::app::OutputPorts ports{clock, &player, data.nowhere, data.notes, data.files};
    if (tusk::app::RunOutputs(ports, data.settings, request) != tusk::app::ExitStatus::Complete) {
      state.SkipWithError("the recording failed");
      break;
    }
    cpu += ProcessCpuSeconds() - cpu_before;
    state.PauseTiming();
    std::error_code error;
    fs::remove(file, error);
    state.ResumeTiming();
  }
  const uint64_t end = to == UINT64_MAX ? tusk::app::MeasureTimeline(data.Unseen()).last + 1 : to;
  ReportSpeed(state, RetraceSeconds(end - from));
  ReportCpu(state, cpu, RetraceSeconds(end - from));
}

// The frames a recording of retraces [from, to) encodes, at 1600 x 1200 in 4:2:0:
// each picture from the retrace it appears at, and the first twenty and last three
// retraces as frames of their own. Only those of retraces [keep_from, keep_to) are kept (a
// whole show of them would not fit in memory); a frame that repeats the one before is
// the same picture in memory.
class KeepFrames final : public tusk::machine::Display {
 public:
  KeepFrames(uint64_t from, uint64_t to, uint64_t keep_from, uint64_t keep_to)
      : from_(from), to_(to), keep_from_(keep_from), keep_to_(keep_to) {}
  ~KeepFrames() override {
    for (AVFrame*& frame : frames) av_frame_free(&frame);
  }
  void Present(const tusk::machine::DisplayFrame& frame) override {
    const uint64_t r = frame.retrace;
    if (r < from_ || r >= to_) return;
    tusk::platform::RenderScreenImage(frame, image_);
    const bool changed = r == from_ || image_.width != previous_.width || image_.pixels != previous_.pixels;
    if (changed) std::swap(image_, previous_);
    const bool end = r < from_ + tusk::platform::kLeadFrames || r + tusk::platform::kTailFrames >= to_;
    if (r < keep_from_ || r >= keep_to_ || !(changed || end)) return;
    if (changed || frames.empty()) {
      AVFrame* f = av_frame_alloc();
      f->format = AV_PIX_FMT_YUV420P;
      f->width = tusk::platform::kDefaultRecordWidth;
      f->height = tusk::platform::kDefaultRecordHeight;
      av_frame_get_buffer(f, 0);
      tusk::platform::YuvPlanes planes;
      for (int p = 0; p < 3; ++p) {
        planes.data[p] = f->data[p];
        planes.stride[p] = static_cast<size_t>(f->linesize[p]);
      }
      planes.width = f->width;
      planes.height = f->height;
      composer_.Compose(previous_, planes);
      frames.push_back(f);
    } else {
      frames.push_back(av_frame_clone(frames.back()));
    }
    frames.back()->pts = static_cast<int64_t>(r - from_);
  }
  std::vector<AVFrame*> frames;

 private:
  uint64_t from_, to_, keep_from_, keep_to_;
  tusk::platform::ScreenImage image_;
  tusk::platform::ScreenImage previous_;
  tusk::platform::YuvComposer composer_;
};

// The recorder's H.264 encoder, its packets thrown away.
class Encoder {
 public:
  explicit Encoder(const AVCodec* codec) : packet_(av_packet_alloc()), encoder_(avcodec_alloc_context3(codec)) {
    encoder_->width = tusk::platform::kDefaultRecordWidth;
    encoder_->height = tusk::platform::kDefaultRecordHeight;
    encoder_->time_base = AVRational{tusk::platform::kRetraceRateDenominator, tusk::platform::kRetraceRateNumerator};
    encoder_->framerate = AVRational{tusk::platform::kRetraceRateNumerator, tusk::platform::kRetraceRateDenominator};
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder_->gop_size = 4 * tusk::platform::kRetraceRateNumerator / tusk::platform::kRetraceRateDenominator;
    encoder_->thread_count = 0;
    encoder_->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", tusk::platform::kH264Preset, 0);
    av_dict_set(&options, "crf", tusk::platform::kH264Quality, 0);
    av_dict_set(&options, "x264-params", tusk::platform::kH264Tuning, 0);
    avcodec_open2(encoder_, codec, &options);
    av_dict_free(&options);
  }
  ~Encoder() {
    avcodec_free_context(&encoder_);
    av_packet_free(&packet_);
  }
  void Send(AVFrame* frame) {
    avcodec_send_frame(encoder_, frame);
    while (avcodec_receive_packet(encoder_, packet_) == 0) {
      benchmark::DoNotOptimize(packet_->data);
      av_packet_unref(packet_);
    }
  }

 private:
  AVPacket* packet_;
  AVCodecContext* encoder_;
};

// FFmpeg's encoder on the frames a recording of retraces [from, to) encodes, composed
// beforehand `chunk` retraces at a time while the clock is stopped.
void EncodeFromMemory(benchmark::State& state, uint64_t from, uint64_t to, uint64_t chunk) {
  if (!DataPresent(state)) return;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) {
    state.SkipWithError("no libx264");
    return;
  }
  DefaultData data;
  if (to == UINT64_MAX) to = tusk::app::MeasureTimeline(data.Unseen()).last + 1;
  size_t pictures = 0;
  double cpu = 0;
  for (auto _ : state) {
    double cpu_before = ProcessCpuSeconds();
    Encoder encoder(codec);
    for (uint64_t at = from; at < to; at += chunk) {
      cpu += ProcessCpuSeconds() - cpu_before;
      state.PauseTiming();
      auto kept = std::make_unique<KeepFrames>(from, to, at, std::min(to, at + chunk));
      {
        tusk::app::UnseenShow show(data.Unseen(), *kept);
        kept->Present(show.Get().Video().CurrentFrame());
        show.Get().Run();
      }
      pictures += kept->frames.size();
      state.ResumeTiming();
      cpu_before = ProcessCpuSeconds();
      for (AVFrame* frame : kept->frames) encoder.Send(frame);
    }
    encoder.Send(nullptr);
    cpu += ProcessCpuSeconds() - cpu_before;
  }
  state.counters["frames"] = static_cast<double>(pictures) / static_cast<double>(state.iterations());
  ReportSpeed(state, RetraceSeconds(to - from));
  ReportCpu(state, cpu, RetraceSeconds(to - from));
}

// Each recording beside the yardstick of the same frames, one after the other.
void BM_RecordWholeShowMp4(benchmark::State& state) { Record(state, 0, UINT64_MAX); }
BENCHMARK(BM_RecordWholeShowMp4)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_Yardstick_FfmpegEncodesTheWholeShowFromMemory(benchmark::State& state) {
  // 150 frames at a time: about 430 MB.
  EncodeFromMemory(state, 0, UINT64_MAX, 150);
}
BENCHMARK(BM_Yardstick_FfmpegEncodesTheWholeShowFromMemory)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_RecordStretchMp4(benchmark::State& state) { Record(state, kStretchFrom, kStretchTo); }
BENCHMARK(BM_RecordStretchMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_Yardstick_FfmpegEncodesTheStretchFromMemory(benchmark::State& state) {
  EncodeFromMemory(state, kStretchFrom, kStretchTo, kStretchTo - kStretchFrom);
}
BENCHMARK(BM_Yardstick_FfmpegEncodesTheStretchFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
