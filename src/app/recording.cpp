#include "app/recording.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/contact_sheet.h"
#include "machine/audio_timeline.h"
#include "platform/os/file_identity.h"
#include "platform/os/interrupts.h"
#include "platform/os/output_file.h"
#include "platform/record/frame_writer.h"
#include "platform/record/gif_recorder.h"
#include "platform/record/progress_bar.h"
#include "platform/record/video_recorder.h"
#include "show/unseen_show.h"

namespace tusk::app {

namespace {

std::string TimeText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

std::string EndsBefore(uint64_t next_retrace, const std::string& what) {
  return "the show ends at " + TimeText(machine::RetraceSeconds(next_retrace)) + ", before " + what;
}

// What a run made where nothing stood: the files it wrote and the folder of frames.
// Unless the run keeps them, they are taken away again when it is over, so that a run
// that fails leaves no trace. Files replaced (with --force) are not the run's to take
// away, nor is anything that has changed since it was written.
class MadeFiles {
 public:
  MadeFiles() = default;
  MadeFiles(const MadeFiles&) = delete;
  MadeFiles& operator=(const MadeFiles&) = delete;
  ~MadeFiles() {
    if (!kept_) TakeAway();
  }

  // Writes `path` by `write` (which gives false on failure), noting it when it is new.
  template <typename Write>
  bool Make(const std::string& path, Write&& write) {
    const bool fresh = !platform::PathTaken(path);
    if (!write()) return false;
    platform::FileIdentity identity;
    int error = 0;
    if (fresh && platform::IdentifyFile(path, identity, error)) files_.push_back({path, identity});
    return true;
  }
  void MadeFolder(const std::string& dir) { folders_.push_back(dir); }
  // The run went as far as it should: what it made stays.
  void Keep() { kept_ = true; }

 private:
  void TakeAway() {
    for (const auto& [path, identity] : files_) {
      platform::FileIdentity now;
      int error = 0;
      if (platform::NeverReplacedKind(path).empty() && platform::IdentifyFile(path, now, error) && now == identity) {
        ::unlink(path.c_str());
      }
    }
    // Only when empty: whatever else came into it stays.
    for (const std::string& dir : folders_) ::rmdir(dir.c_str());
  }

  std::vector<std::pair<std::string, platform::FileIdentity>> files_;
  std::vector<std::string> folders_;
  bool kept_ = false;
};

// Every screenshot at the first retrace at or after its moment.
class ScreenshotSink final : public OutputSink {
 public:
  ScreenshotSink(const std::vector<Screenshot>& shots, platform::FrameWriter& writer, bool overwrite, MadeFiles& made)
      : shots_(shots), writer_(writer), overwrite_(overwrite), made_(made), done_(shots.size(), false) {}

  uint64_t LastNeeded() const override {
    uint64_t last = 0;
    for (const Screenshot& shot : shots_) last = std::max(last, shot.retrace);
    return last;
  }
  bool Take(const machine::DisplayFrame& frame, std::string& error) override {
    for (size_t i = 0; i < shots_.size(); ++i) {
      if (done_[i] || shots_[i].retrace > frame.retrace) continue;
      const std::string& path = shots_[i].path;
      if (!made_.Make(path, [&] { return writer_.Write(frame, path, overwrite_, error); })) return false;
      done_[i] = true;
    }
    return true;
  }
  bool Finish(uint64_t next_retrace, std::string& error) override {
    for (size_t i = 0; i < shots_.size(); ++i) {
      if (!done_[i]) {
        error = EndsBefore(next_retrace, "the screenshot at " + TimeText(shots_[i].seconds));
        return false;
      }
    }
    return true;
  }

 private:
  const std::vector<Screenshot>& shots_;
  platform::FrameWriter& writer_;
  bool overwrite_;
  MadeFiles& made_;
  std::vector<bool> done_;
};

// The retraces from `from` up to, not including, `to`.
class Stretch {
 public:
  Stretch(uint64_t from, uint64_t to) : from_(from), to_(to) {}
  bool Holds(uint64_t retrace) const { return retrace >= from_ && retrace < to_; }
  uint64_t From() const { return from_; }
  uint64_t To() const { return to_; }
  uint64_t Last() const { return to_ == 0 ? 0 : to_ - 1; }
  // The show must reach the stretch.
  bool Reached(uint64_t next_retrace, std::string& error) const {
    if (next_retrace > from_) return true;
    error = EndsBefore(next_retrace, "the part asked for");
    return false;
  }

 private:
  uint64_t from_;
  uint64_t to_;
};

// DIR/RETRACE.png for every retrace of the stretch.
class FramesSink final : public OutputSink {
 public:
  FramesSink(std::string dir, Stretch stretch, platform::FrameWriter& writer, bool overwrite, MadeFiles& made)
      : dir_(std::move(dir)), stretch_(stretch), writer_(writer), overwrite_(overwrite), made_(made) {}

  uint64_t LastNeeded() const override { return stretch_.Last(); }
  bool Take(const machine::DisplayFrame& frame, std::string& error) override {
    if (!stretch_.Holds(frame.retrace)) return true;
    const std::string path = dir_ + "/" + platform::FrameWriter::FrameFileName(frame.retrace);
    return made_.Make(path, [&] { return writer_.Write(frame, path, overwrite_, error); });
  }
  bool Finish(uint64_t next_retrace, std::string& error) override { return stretch_.Reached(next_retrace, error); }

 private:
  std::string dir_;
  Stretch stretch_;
  platform::FrameWriter& writer_;
  bool overwrite_;
  MadeFiles& made_;
};

// A video file: the picture of every retrace of the stretch, and the timeline's sound
// beside it.
class RecordingSink final : public OutputSink {
 public:
  RecordingSink(platform::VideoRecorder& recorder, music::SoundtrackPlayer* player, machine::FrameClock& clock,
                Stretch stretch)
      : recorder_(recorder),
        player_(player),
        clock_(clock),
        stretch_(stretch),
        audio_from_(machine::TimelineFrameAtRetrace(stretch.From())) {
    audio_.resize(static_cast<size_t>(kAudioChunkFrames) * machine::kAudioChannels);
  }

  uint64_t LastNeeded() const override { return stretch_.Last(); }

  bool Take(const machine::DisplayFrame& frame, std::string& error) override {
    const uint64_t retrace = frame.retrace;
    if (stretch_.Holds(retrace)) {
      // The sound up to this retrace first, so both streams stay side by side.
      if (!PullAudio(machine::TimelineFrameAtRetrace(retrace), error)) return false;
      // Virtual time presents every retrace; should one ever be missing, the picture
      // before it stands for it, as on a real display.
      for (uint64_t r = std::max(next_retrace_, stretch_.From()); r < retrace && frames_ > 0; ++r) {
        if (!recorder_.RepeatFrame()) return Failed(error);
      }
      if (!recorder_.AddFrame(frame)) return Failed(error);
      ++frames_;
    }
    next_retrace_ = retrace + 1;
    return true;
  }

  // The sound up to the end of the last frame (the frame clock is moved on to it if
  // the show ended first), then the file completed.
  bool Finish(uint64_t next_retrace, std::string& error) override {
    if (!stretch_.Reached(next_retrace, error)) return false;
    const uint64_t end = std::min(next_retrace, stretch_.To());
    while (clock_.Retrace() < end) clock_.WaitNextRetrace();
    if (!PullAudio(machine::TimelineFrameAtRetrace(end), error)) return false;
    return recorder_.Finish() || Failed(error);
  }

  void Abort() override { recorder_.Abort(); }

 private:
  static constexpr size_t kAudioChunkFrames = 4096;

  bool Failed(std::string& error) {
    error = recorder_.Error();
    return false;
  }

  // Hands the recorder the timeline's sound up to `until` (a timeline frame), leaving
  // out what lies before the first retrace kept.
  bool PullAudio(uint64_t until, std::string& error) {
    while (audio_at_ < until) {
      size_t got = 0;
      if (player_ != nullptr) {
        got = player_->RenderUpTo(until, audio_.data(), kAudioChunkFrames);
        if (got == 0) break;
      } else {
        // No player resident: the show is silent.
        got = static_cast<size_t>(std::min<uint64_t>(until - audio_at_, kAudioChunkFrames));
        std::fill_n(audio_.data(), got * machine::kAudioChannels, int16_t{0});
      }
      const uint64_t begin = audio_at_;
      audio_at_ += got;
      if (audio_at_ <= audio_from_) continue;
      const size_t skip = begin < audio_from_ ? static_cast<size_t>(audio_from_ - begin) : 0;
      if (!recorder_.AddAudio(audio_.data() + skip * machine::kAudioChannels, got - skip)) return Failed(error);
    }
    return true;
  }

  platform::VideoRecorder& recorder_;
  music::SoundtrackPlayer* player_;
  machine::FrameClock& clock_;
  Stretch stretch_;
  uint64_t audio_from_;
  std::vector<int16_t> audio_;
  uint64_t audio_at_ = 0;
  uint64_t next_retrace_ = 0;
  uint64_t frames_ = 0;
};

// A GIF clip: the picture of every retrace of the stretch, no sound.
class ClipSink final : public OutputSink {
 public:
  ClipSink(platform::GifRecorder& clip, Stretch stretch) : clip_(clip), stretch_(stretch) {}

  uint64_t LastNeeded() const override { return stretch_.Last(); }
  bool Take(const machine::DisplayFrame& frame, std::string& error) override {
    if (!stretch_.Holds(frame.retrace)) return true;
    if (clip_.AddFrame(frame)) return true;
    error = clip_.Error();
    return false;
  }
  bool Finish(uint64_t next_retrace, std::string& error) override {
    if (!stretch_.Reached(next_retrace, error)) return false;
    if (clip_.Finish()) return true;
    error = clip_.Error();
    return false;
  }
  void Abort() override { clip_.Abort(); }

 private:
  platform::GifRecorder& clip_;
  Stretch stretch_;
};

// The progress bar over the stretch, from the show's first picture on (once its
// start-up messages are out).
class ProgressSink final : public OutputSink {
 public:
  ProgressSink(platform::ProgressBar& bar, Stretch stretch, uint64_t end_hint)
      : bar_(bar), stretch_(stretch), end_hint_(end_hint) {}

  uint64_t LastNeeded() const override { return 0; }
  bool Take(const machine::DisplayFrame& frame, std::string&) override {
    if (!stretch_.Holds(frame.retrace)) return true;
    if (frame.mode == machine::VideoMode::Graphics) shown_pictures_ = true;
    if (!shown_pictures_) return true;
    const uint64_t end = std::min(end_hint_, stretch_.To());
    const double total =
        end != UINT64_MAX && end > stretch_.From() ? machine::RetraceSeconds(end - stretch_.From()) : 0.0;
    bar_.Update(machine::RetraceSeconds(frame.retrace + 1 - stretch_.From()), total);
    return true;
  }
  bool Finish(uint64_t, std::string&) override { return true; }

 private:
  platform::ProgressBar& bar_;
  Stretch stretch_;
  uint64_t end_hint_;
  bool shown_pictures_ = false;
};

}  // namespace

void FanOutDisplay::Add(OutputSink& sink) {
  sinks_.push_back(&sink);
  last_needed_ = std::max(last_needed_, sink.LastNeeded());
}

void FanOutDisplay::Present(const machine::DisplayFrame& frame) {
  if (done_) return;
  if (platform::Interrupted()) {
    done_ = true;
    return;
  }
  for (OutputSink* sink : sinks_) {
    if (!sink->Take(frame, error_)) {
      failed_ = true;
      done_ = true;
      return;
    }
  }
  next_retrace_ = frame.retrace + 1;
  if (frame.retrace >= last_needed_) done_ = true;
}

bool FanOutDisplay::Finish(std::string& error) {
  if (failed_) {
    error = error_;
    return false;
  }
  for (OutputSink* sink : sinks_) {
    if (!sink->Finish(next_retrace_, error)) return false;
  }
  return true;
}

void FanOutDisplay::Abort() {
  for (OutputSink* sink : sinks_) sink->Abort();
}

ExitStatus RunOutputs(const OutputPorts& ports, const ShowSettings& settings, const OutputRequest& request) {
  const machine::Diagnostics& notes = ports.notes;
  platform::CatchInterrupts();

  // Refuse what cannot be done before anything is done.
  std::string error;
  std::vector<std::string> files;
  for (const Screenshot& shot : request.screenshots) files.push_back(shot.path);
  if (!request.video.path.empty()) files.push_back(request.video.path);
  if (!request.sheet_path.empty()) files.push_back(request.sheet_path);
  for (const std::string& file : files) {
    error = platform::CheckTarget(file, request.Overwrite());
    if (!error.empty()) {
      notes.Note(error);
      return ExitStatus::OutputFailed;
    }
  }
  // From here on what is made is taken away again unless the run keeps it.
  MadeFiles made;
  bool made_dir = false;
  if (!request.frames_dir.empty() &&
      !platform::FrameWriter::PrepareFramesDir(request.frames_dir, request.Overwrite(), made_dir, error)) {
    notes.Note(error);
    return ExitStatus::OutputFailed;
  }
  if (made_dir) made.MadeFolder(request.frames_dir);
  const bool long_run = !request.video.path.empty() || !request.frames_dir.empty();
  platform::ProgressBar bar(long_run ? ports.progress_fd : -1, request.video.path.empty() ? "frames" : "recording",
                            ports.console_on_progress_terminal);
  // The length of the show, for the progress bar, from one quick unseen run.
  uint64_t end_hint = UINT64_MAX;
  if (bar.Shown() && request.to_retrace == UINT64_MAX) {
    end_hint = MeasureTimeline({ports.files, settings.volume_path, ports.player != nullptr}).last + 1;
  }

  std::unique_ptr<platform::VideoRecorder> recorder;
  std::unique_ptr<platform::GifRecorder> clip;
  if (platform::IsGifClip(request.video.path)) {
    clip = platform::GifRecorder::Open(
        {request.video.path, request.video.width, request.video.height, request.video.overwrite}, error);
    if (clip == nullptr) {
      notes.Note(error);
      return ExitStatus::OutputFailed;
    }
  } else if (!request.video.path.empty()) {
    recorder = platform::VideoRecorder::Open(request.video, error);
    if (recorder == nullptr) {
      notes.Note(error);
      return ExitStatus::OutputFailed;
    }
  }

  // What runs killed before they were done left where these outputs go is taken away.
  std::vector<std::string> folders;
  for (const Screenshot& shot : request.screenshots) folders.push_back(platform::OutputFolder(shot.path));
  if (!request.video.path.empty()) folders.push_back(platform::OutputFolder(request.video.path));
  if (!request.sheet_path.empty()) folders.push_back(platform::OutputFolder(request.sheet_path));
  if (!request.frames_dir.empty()) folders.push_back(platform::OutputFolder(request.frames_dir + "/"));
  for (const std::string& path : platform::RemoveLeftoverTemporaries(folders)) {
    notes.Note(platform::LeftoverRemovedNote(path));
  }

  const Stretch stretch(request.from_retrace, request.to_retrace);
  // Screenshots at their own size unless asked; the frames of a directory all at one
  // size, the graphics screen's unless asked, so that they make one video.
  platform::FrameWriter writer(request.picture_width, request.picture_height);
  platform::FrameWriter frames_writer(request.picture_width > 0 ? request.picture_width : machine::kScreenWidth,
                                      request.picture_height > 0 ? request.picture_height : machine::kScreenHeight);
  FanOutDisplay outputs;
  ScreenshotSink shots(request.screenshots, writer, request.Overwrite(), made);
  std::unique_ptr<RecordingSink> recording;
  std::unique_ptr<ClipSink> clip_sink;
  std::unique_ptr<FramesSink> frames;
  std::unique_ptr<ProgressSink> progress;
  if (!request.screenshots.empty()) outputs.Add(shots);
  if (recorder != nullptr) {
    recording = std::make_unique<RecordingSink>(*recorder, ports.player, ports.clock, stretch);
    outputs.Add(*recording);
  }
  if (clip != nullptr) {
    clip_sink = std::make_unique<ClipSink>(*clip, stretch);
    outputs.Add(*clip_sink);
  }
  if (!request.frames_dir.empty()) {
    frames = std::make_unique<FramesSink>(request.frames_dir, stretch, frames_writer, request.Overwrite(), made);
    outputs.Add(*frames);
  }
  // The sheet last: it is written when the show is done, once the others have what they need.
  std::unique_ptr<OutputSink> sheet;
  if (!request.sheet_path.empty()) {
    sheet = MakeSheetSink(MeasureTimeline({ports.files, settings.volume_path, ports.player != nullptr}),
                          request.sheet_path, request.picture_width, request.picture_height, request.Overwrite());
    outputs.Add(*sheet);
  }
  if (bar.Shown()) {
    progress = std::make_unique<ProgressSink>(bar, stretch, end_hint);
    outputs.Add(*progress);
  }

  Show show({ports.clock, outputs, ports.player, ports.console, notes, ports.files}, settings);
  outputs.Present(show.Video().CurrentFrame());  // retrace 0: the display before the show's first retrace
  const ExitStatus status = show.Run();
  bar.Clear();
  if (platform::Interrupted()) {
    // Stopped by the viewer: the pictures made so far stay; a recording cut short does not.
    made.Keep();
    outputs.Abort();
    notes.Note(request.video.path.empty() ? "stopped" : "stopped; nothing recorded");
    return ExitStatus::Interrupted;
  }
  // The show failed (no data volume): there is nothing worth keeping. Console text
  // that could not be written spoils nothing here; the status still says so.
  if (status != ExitStatus::Complete && status != ExitStatus::OutputFailed) {
    outputs.Abort();
    return status;
  }
  if (!outputs.Finish(error)) {
    outputs.Abort();
    notes.Note(error);
    return ExitStatus::OutputFailed;
  }
  if (bar.Shown() && recorder != nullptr) {
    char text[160];
    const double seconds = machine::RetraceSeconds(recorder->RetracesAdded());
    std::snprintf(text, sizeof text, "recorded %.1f s (%llu retraces, %llu pictures) in %.1f s", seconds,
                  static_cast<unsigned long long>(recorder->RetracesAdded()),
                  static_cast<unsigned long long>(recorder->PicturesEncoded()), bar.ElapsedSeconds());
    notes.Note(std::string(text) + ": " + request.video.path + ", " + recorder->Describe());
  }
  if (bar.Shown() && clip != nullptr) {
    char text[160];
    std::snprintf(text, sizeof text, "recorded %.2f s (%llu retraces, %llu frames) in %.1f s",
                  static_cast<double>(platform::ClipHundredths(clip->RetracesAdded())) / 100.0,
                  static_cast<unsigned long long>(clip->RetracesAdded()),
                  static_cast<unsigned long long>(clip->FramesWritten()), bar.ElapsedSeconds());
    notes.Note(std::string(text) + ": " + request.video.path + ", " + clip->Describe());
  }
  made.Keep();
  return status;
}

}  // namespace tusk::app
