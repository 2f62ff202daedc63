// How much faster than real time the show runs unseen, and how much faster it records,
// beside the yardstick of FFmpeg's H.264 encoder alone encoding the same pictures,
// composed beforehand and held in memory, with the same settings.
//
// x_real_time = seconds of show / seconds of wall-clock time. The machine's load
// shows in every figure alike; the ratio of recording to yardstick is what the
// recorder itself adds (the show, composing the pictures, the sound, the file).
#include <benchmark/benchmark.h>
#include <unistd.h>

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
#include "app/show.h"
#include "app/unseen_show.h"
#include "music/module_renderer.h"
#include "music/soundtrack_player.h"
#include "platform/posix_files.h"
#include "platform/screen_image.h"
#include "platform/video_recorder.h"
#include "platform/yuv_picture.h"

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
  state.counters["x_real_time"] = benchmark::Counter(show_seconds_each * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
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
  request.video_path = file.string();
  request.overwrite = true;
  request.from_retrace = from;
  request.to_retrace = to;
  DefaultData data;
  for (auto _ : state) {
    tusk::machine::FrameClock clock(tusk::machine::ClockMode::Virtual);
    tusk::music::SoundtrackPlayer player(clock, data.soundtrack, false);
    const tusk::app::OutputPorts ports{clock, &player, data.nowhere, data.notes, data.files};
    if (tusk::app::RunOutputs(ports, data.settings, request) != tusk::app::ExitStatus::Complete) {
      state.SkipWithError("the recording failed");
      break;
    }
    state.PauseTiming();
    std::error_code error;
    fs::remove(file, error);
    state.ResumeTiming();
  }
  const uint64_t end = to == UINT64_MAX ? tusk::app::MeasureTimeline(data.Unseen()).last + 1 : to;
  ReportSpeed(state, RetraceSeconds(end - from));
}

void BM_RecordWholeShowMp4(benchmark::State& state) { Record(state, 0, UINT64_MAX); }
BENCHMARK(BM_RecordWholeShowMp4)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_RecordStretchMp4(benchmark::State& state) { Record(state, kStretchFrom, kStretchTo); }
BENCHMARK(BM_RecordStretchMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The stretch's pictures at 1600 x 1200 in 4:2:0, composed once; a picture that
// repeats the one before is the same frame in memory.
class KeepPictures final : public tusk::machine::Display {
 public:
  void Present(const tusk::machine::DisplayFrame& frame) override {
    if (frame.retrace < kStretchFrom || frame.retrace >= kStretchTo) return;
    tusk::platform::RenderScreenImage(frame, image_);
    if (!frames_.empty() && image_.pixels == previous_.pixels) {
      frames_.push_back(av_frame_clone(frames_.back()));
      return;
    }
    previous_ = image_;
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
    composer_.Compose(image_, planes);
    frames_.push_back(f);
  }
  std::vector<AVFrame*> frames_;

 private:
  tusk::platform::ScreenImage image_;
  tusk::platform::ScreenImage previous_;
  tusk::platform::YuvComposer composer_;
};

void BM_Yardstick_FfmpegEncodesTheStretchFromMemory(benchmark::State& state) {
  if (!DataPresent(state)) return;
  KeepPictures pictures;
  {
    DefaultData data;
    tusk::app::UnseenShow show(data.Unseen(), pictures);
    show.Get().Run();
  }
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) {
    state.SkipWithError("no libx264");
    return;
  }
  AVPacket* packet = av_packet_alloc();
  for (auto _ : state) {
    // The recorder's settings for H.264.
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->width = tusk::platform::kDefaultRecordWidth;
    encoder->height = tusk::platform::kDefaultRecordHeight;
    encoder->time_base = AVRational{tusk::platform::kRetraceRateDenominator, tusk::platform::kRetraceRateNumerator};
    encoder->framerate = AVRational{tusk::platform::kRetraceRateNumerator, tusk::platform::kRetraceRateDenominator};
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->gop_size = 4 * tusk::platform::kRetraceRateNumerator / tusk::platform::kRetraceRateDenominator;
    encoder->thread_count = 0;
    encoder->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", tusk::platform::kH264Preset, 0);
    av_dict_set(&options, "crf", tusk::platform::kH264Quality, 0);
    av_dict_set(&options, "x264-params", tusk::platform::kH264Tuning, 0);
    avcodec_open2(encoder, codec, &options);
    av_dict_free(&options);
    int64_t pts = 0;
    auto drain = [&] {
      while (avcodec_receive_packet(encoder, packet) == 0) {
        benchmark::DoNotOptimize(packet->data);
        av_packet_unref(packet);
      }
    };
    for (AVFrame* frame : pictures.frames_) {
      frame->pts = pts++;
      avcodec_send_frame(encoder, frame);
      drain();
    }
    avcodec_send_frame(encoder, nullptr);
    drain();
    avcodec_free_context(&encoder);
  }
  av_packet_free(&packet);
  for (AVFrame*& frame : pictures.frames_) av_frame_free(&frame);
  ReportSpeed(state, RetraceSeconds(kStretchTo - kStretchFrom));
}
BENCHMARK(BM_Yardstick_FfmpegEncodesTheStretchFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
