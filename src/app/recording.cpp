#include "app/recording.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "music/audio_timeline.h"
#include "platform/frame_writer.h"
#include "platform/output_file.h"
#include "platform/progress_bar.h"
#include "platform/stop_signal.h"
#include "platform/video_recorder.h"

namespace tusk::app {

namespace {

__extension__ typedef unsigned __int128 u128;

void Say(int fd, const std::string& text) {
  const std::string line = "tusk: " + text + "\n";
  if (fd >= 0) (void)!::write(fd, line.data(), line.size());
}

std::string TimeText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

bool IsFrameName(const char* name) {
  size_t digits = 0;
  while (name[digits] >= '0' && name[digits] <= '9') ++digits;
  return digits >= 6 && std::strcmp(name + digits, ".png") == 0;
}

// Makes the directory of frames; without permission to replace, one that holds
// frames already is refused before anything is done, and with it, one where a frame's
// name is taken by anything but a regular file (which is never replaced).
bool PrepareFramesDir(const std::string& dir, bool overwrite, std::string& error) {
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    error = "cannot make '" + dir + "': " + std::strerror(errno);
    return false;
  }
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) {
    error = "cannot use '" + dir + "': " + std::strerror(errno);
    return false;
  }
  bool has_frames = false;
  while (const dirent* entry = ::readdir(listing)) {
    if (!IsFrameName(entry->d_name)) continue;
    has_frames = true;
    const std::string why = platform::CheckTarget(dir + "/" + entry->d_name, true);
    if (!why.empty() && error.empty()) error = why;
  }
  ::closedir(listing);
  if (!error.empty()) return false;
  if (has_frames && !overwrite) {
    error = "'" + dir + "' holds frames already (--force replaces them)";
    return false;
  }
  return true;
}

// The display of an unwatched run: every retrace's picture goes to the outputs asked
// for, and the sound of the timeline up to it to the recording.
class OutputDisplay final : public platform::Display {
 public:
  OutputDisplay(const OutputRequest& request, platform::VideoRecorder* recorder, platform::ProgressBar& bar,
                uint64_t end_hint)
      : request_(request), recorder_(recorder), bar_(bar), frame_writer_(request.width, request.height),
        end_hint_(end_hint), audio_from_(music::TimelineFrameAtRetrace(request.from_retrace)) {
    keeps_range_ = recorder_ != nullptr || !request.frames_dir.empty();
    uint64_t last = 0;
    if (keeps_range_) last = request.to_retrace == 0 ? 0 : request.to_retrace - 1;
    for (const Screenshot& shot : request.screenshots) last = std::max(last, shot.retrace);
    last_needed_ = last;
    shots_done_.assign(request.screenshots.size(), false);
    audio_.resize(static_cast<size_t>(kAudioChunkFrames) * music::kAudioChannels);
  }

  void Attach(music::SoundtrackPlayer* player) { player_ = player; }

  bool WantsFrames() const override { return !done_; }

  // Retrace 0: the display before the show's first retrace.
  void Begin(const platform::DisplayFrame& frame) { Take(frame); }

  void Present(const platform::DisplayFrame& frame) override { Take(frame); }

  // After the show: the sound up to the end of the last frame kept (the frame clock
  // is moved on to it if the show ended first), and the last checks.
  bool Finish(platform::FrameClock& clock) {
    if (failed_) return false;
    if (keeps_range_) {
      if (next_retrace_ <= request_.from_retrace) {
        return Fail("the show ends at " + TimeText(RetraceSeconds(next_retrace_)) + ", before the part asked for");
      }
      const uint64_t end = std::min(next_retrace_, request_.to_retrace);
      while (clock.Retrace() < end) clock.WaitNextRetrace();
      if (recorder_ != nullptr && !PullAudio(music::TimelineFrameAtRetrace(end))) return false;
    }
    for (size_t i = 0; i < request_.screenshots.size(); ++i) {
      if (!shots_done_[i]) {
        return Fail("the show ends at " + TimeText(RetraceSeconds(next_retrace_)) + ", before the screenshot at " +
                    TimeText(request_.screenshots[i].seconds));
      }
    }
    return true;
  }

  bool Failed() const { return failed_; }
  const std::string& Error() const { return error_; }

 private:
  static constexpr size_t kAudioChunkFrames = 4096;

  bool Fail(const std::string& why) {
    if (!failed_) error_ = why;
    failed_ = true;
    done_ = true;
    return false;
  }

  void Take(const platform::DisplayFrame& frame) {
    if (done_) return;
    if (platform::StopRequested()) {
      done_ = true;
      return;
    }
    const uint64_t retrace = frame.retrace;
    for (size_t i = 0; i < request_.screenshots.size(); ++i) {
      if (!shots_done_[i] && request_.screenshots[i].retrace <= retrace) {
        std::string why;
        if (!frame_writer_.Write(frame, request_.screenshots[i].path, request_.overwrite, why)) {
          Fail(why);
          return;
        }
        shots_done_[i] = true;
      }
    }
    if (keeps_range_ && retrace >= request_.from_retrace && retrace < request_.to_retrace) Keep(frame);
    next_retrace_ = retrace + 1;
    if (retrace >= last_needed_) done_ = true;
  }

  void Keep(const platform::DisplayFrame& frame) {
    const uint64_t retrace = frame.retrace;
    if (recorder_ != nullptr) {
      // The sound up to this retrace first, so both streams stay side by side.
      if (!PullAudio(music::TimelineFrameAtRetrace(retrace))) return;
      // Virtual time presents every retrace; should one ever be missing, the picture
      // before it stands for it, as on a real display.
      for (uint64_t r = std::max(next_retrace_, request_.from_retrace); r < retrace && frames_kept_ > 0; ++r) {
        if (!recorder_->RepeatFrame()) {
          Fail(recorder_->Error());
          return;
        }
      }
      if (!recorder_->AddFrame(frame)) {
        Fail(recorder_->Error());
        return;
      }
    }
    if (!request_.frames_dir.empty()) {
      std::string why;
      const std::string path = request_.frames_dir + "/" + platform::FrameWriter::FrameFileName(retrace);
      if (!frame_writer_.Write(frame, path, request_.overwrite, why)) {
        Fail(why);
        return;
      }
    }
    ++frames_kept_;
    // The bar from the show's first picture on, once its start-up messages are out.
    if (frame.mode == platform::VideoMode::Graphics) shown_pictures_ = true;
    if (!shown_pictures_) return;
    const uint64_t end = std::min(end_hint_, request_.to_retrace);
    const double total = end != UINT64_MAX && end > request_.from_retrace
                             ? RetraceSeconds(end - request_.from_retrace)
                             : 0.0;
    bar_.Update(RetraceSeconds(retrace + 1 - request_.from_retrace), total);
  }

  // Hands the recorder the timeline's sound up to `until` (a timeline frame), leaving
  // out what lies before the first retrace kept.
  bool PullAudio(uint64_t until) {
    while (audio_at_ < until) {
      size_t got = 0;
      if (player_ != nullptr) {
        got = player_->RenderUpTo(until, audio_.data(), kAudioChunkFrames);
        if (got == 0) break;
      } else {
        // No player resident: the show is silent.
        got = static_cast<size_t>(std::min<uint64_t>(until - audio_at_, kAudioChunkFrames));
        std::fill_n(audio_.data(), got * music::kAudioChannels, int16_t{0});
      }
      const uint64_t begin = audio_at_;
      audio_at_ += got;
      if (audio_at_ <= audio_from_) continue;
      const size_t skip = begin < audio_from_ ? static_cast<size_t>(audio_from_ - begin) : 0;
      if (!recorder_->AddAudio(audio_.data() + skip * music::kAudioChannels, got - skip)) {
        return Fail(recorder_->Error());
      }
    }
    return true;
  }

  const OutputRequest& request_;
  platform::VideoRecorder* recorder_;
  platform::ProgressBar& bar_;
  platform::FrameWriter frame_writer_;
  music::SoundtrackPlayer* player_ = nullptr;
  uint64_t end_hint_;
  uint64_t audio_from_;
  bool keeps_range_ = false;
  uint64_t last_needed_ = 0;
  std::vector<bool> shots_done_;
  std::vector<int16_t> audio_;
  uint64_t audio_at_ = 0;
  uint64_t next_retrace_ = 0;
  uint64_t frames_kept_ = 0;
  bool shown_pictures_ = false;
  bool done_ = false;
  bool failed_ = false;
  std::string error_;
};

}  // namespace

uint64_t RetraceAtMicroseconds(uint64_t microseconds) {
  const u128 num = static_cast<u128>(microseconds) * platform::kDotClockHz;
  return static_cast<uint64_t>(num / (u128{1000000} * platform::kDotsPerFrame));
}

double RetraceSeconds(uint64_t retrace) {
  return static_cast<double>(retrace) * static_cast<double>(platform::kDotsPerFrame) /
         static_cast<double>(platform::kDotClockHz);
}

OutputRequest MakeOutputRequest(const Options& options) {
  OutputRequest request;
  request.video_path = options.record;
  request.lossless = options.lossless;
  request.width = options.width;
  request.height = options.height;
  request.overwrite = options.force;
  request.frames_dir = options.frames_dir;
  for (const Options::ScreenshotOption& shot : options.screenshots) {
    request.screenshots.push_back(
        {RetraceAtMicroseconds(shot.microseconds), shot.path, static_cast<double>(shot.microseconds) / 1e6});
  }
  request.from_retrace = RetraceAtMicroseconds(options.from_us);
  // The end is the first retrace no longer kept: the one shown at --to.
  if (options.to_us != UINT64_MAX) request.to_retrace = std::max(RetraceAtMicroseconds(options.to_us), request.from_retrace + 1);
  return request;
}

uint64_t MeasureShow(ShowSettings settings) {
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  settings.note_fd = nowhere;  // the run that follows says them
  const uint64_t last = MeasureTimeline(std::move(settings)).last;
  if (nowhere >= 0) ::close(nowhere);
  return last;
}

ShowTimeline MeasureTimeline(ShowSettings settings) {
  ShowTimeline timeline;
  settings.clock_mode = platform::ClockMode::Virtual;
  settings.late_start = false;
  // Unseen and unheard: its console text goes nowhere.
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  settings.console_fd = nowhere;
  {
    platform::NullDisplay nothing;
    Show* running = nullptr;
    settings.scene_started = [&](size_t scene) {
      timeline.scene_starts[scene] = running->Clock().Retrace();
      timeline.scenes_played = scene + 1;
    };
    Show show(settings, nothing);
    running = &show;
    timeline.status = show.Run();
    timeline.last = show.Clock().Retrace();
  }
  if (nowhere >= 0) ::close(nowhere);
  return timeline;
}

uint64_t RetraceMillisecondsUp(uint64_t retrace) {
  const u128 num = static_cast<u128>(retrace) * platform::kDotsPerFrame * 1000;
  return static_cast<uint64_t>((num + platform::kDotClockHz - 1) / platform::kDotClockHz);
}

std::string TimelineText(const ShowTimeline& timeline) {
  std::string text;
  auto line = [&](uint64_t retrace, const char* what) {
    const uint64_t ms = RetraceMillisecondsUp(retrace);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%3llu:%02llu.%03llu  %s\n", static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000), what);
    text += buffer;
  };
  for (size_t scene = 0; scene < timeline.scenes_played; ++scene) line(timeline.scene_starts[scene], kSceneNames[scene]);
  line(timeline.last + 1, "end");
  return text;
}

int RunOutputs(ShowSettings settings, const OutputRequest& request) {
  const int fd = request.report_fd;
  platform::CatchStopSignals();
  settings.clock_mode = platform::ClockMode::Virtual;
  settings.late_start = false;

  // Refuse what cannot be done before anything is done.
  std::string error;
  for (const Screenshot& shot : request.screenshots) {
    error = platform::CheckTarget(shot.path, request.overwrite);
    if (!error.empty()) {
      Say(fd, error);
      return kExitOutputFailure;
    }
  }
  if (!request.frames_dir.empty() && !PrepareFramesDir(request.frames_dir, request.overwrite, error)) {
    Say(fd, error);
    return kExitOutputFailure;
  }
  const bool long_run = !request.video_path.empty() || !request.frames_dir.empty();
  // The console's messages may stand on the same terminal, the last one without a line
  // end: the bar goes below them.
  const bool shares_terminal = ::isatty(settings.console_fd) == 1 && ::isatty(fd) == 1;
  platform::ProgressBar bar(long_run ? fd : -1, request.video_path.empty() ? "frames" : "recording", shares_terminal);
  // The length of the show, for the progress bar, from one quick unseen run.
  uint64_t end_hint = UINT64_MAX;
  if (bar.Shown() && request.to_retrace == UINT64_MAX) end_hint = MeasureShow(settings) + 1;

  std::unique_ptr<platform::VideoRecorder> recorder;
  if (!request.video_path.empty()) {
    platform::RecorderSettings rs;
    rs.path = request.video_path;
    if (request.width > 0) {
      rs.width = request.width;
      rs.height = request.height;
    }
    rs.lossless = request.lossless;
    rs.overwrite = request.overwrite;
    rs.sample_rate_hz = music::kSampleRateHz;
    recorder = platform::VideoRecorder::Open(rs, error);
    if (recorder == nullptr) {
      Say(fd, error);
      return kExitOutputFailure;
    }
  }

  OutputDisplay outputs(request, recorder.get(), bar, end_hint);
  Show show(settings, outputs);
  outputs.Attach(show.Soundtrack());
  outputs.Begin(show.Video().CurrentFrame());
  const int status = show.Run();
  bar.Clear();
  if (platform::StopRequested()) {
    if (recorder != nullptr) recorder->Abort();
    Say(fd, request.video_path.empty() ? "stopped" : "stopped; nothing recorded");
    return kExitStopped;
  }
  // The show failed (no data volume): there is nothing worth keeping. Console text
  // that could not be written spoils nothing here; the status still says so.
  if (status != kExitComplete && status != kExitOutputLost) {
    if (recorder != nullptr) recorder->Abort();
    return status;
  }
  if (!outputs.Finish(show.Clock()) || (recorder != nullptr && !recorder->Finish())) {
    const std::string why = outputs.Failed() ? outputs.Error() : recorder->Error();
    if (recorder != nullptr) recorder->Abort();
    Say(fd, why);
    return kExitOutputFailure;
  }
  if (bar.Shown() && recorder != nullptr) {
    char text[160];
    const double seconds = RetraceSeconds(recorder->FramesAdded());
    std::snprintf(text, sizeof text, "recorded %.1f s (%llu frames) in %.1f s", seconds,
                  static_cast<unsigned long long>(recorder->FramesAdded()), bar.ElapsedSeconds());
    Say(fd, std::string(text) + ": " + request.video_path + ", " + recorder->Describe());
  }
  return status;
}

}  // namespace tusk::app
