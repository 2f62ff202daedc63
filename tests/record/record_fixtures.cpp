/*
 * Helpers for the recording tests: they run the built program, read files back through ffprobe and
 * ffmpeg, compare pictures and run the show in this process for reference. Every external tool
 * goes through Capture, which reads a shell command's whole standard output; the ffprobe helpers
 * then split that text into lines and fields. TimedFrames pairs DecodeFrames' pictures with
 * FrameRetraces' start retraces by index, so both must come from the same file and size.
 * RunReference drives an app::Show in virtual time through a KeepingDisplay, which keeps frames
 * inside a retrace window and, once it is given the player, pulls the soundtrack up to each
 * presented retrace.
 */
#include "record_fixtures.h"

#include <fcntl.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "machine/audio_timeline.h"
#include "music/module_renderer.h"
#include "music/soundtrack_player.h"

namespace tusk::testing {

RunResult RunTusk(const TempDir& dir, const std::string& args, const std::string& env) {
  // The paths are single-quoted for the shell, and env goes in front of the command, so any
  // VAR=value words in it apply to this run alone.
  return RunCommandIn(dir, env + " '" + TuskBinary() + "' --data '" + BuildDir() + "' " + args);
}

std::vector<uint8_t> Capture(const std::string& command, int& status) {
  std::vector<uint8_t> bytes;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return bytes;
  }
  // Output is read in 64 KiB pieces until fread gives 0 at the end of output.
  uint8_t buffer[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const int raw = ::pclose(pipe);
  // The status is the exit code only for a normal exit; death by a signal, or a pclose failure,
  // gives -1, as does a failed popen above.
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return bytes;
}

std::map<std::string, std::string> ProbeStream(const std::filesystem::path& file, const std::string& which) {
  int status = 0;
  const auto bytes = Capture("ffprobe -v error -count_frames -select_streams " + which +
                                 " -show_entries stream -of default=noprint_wrappers=1 '" + file.string() + "'",
                             status);
  std::map<std::string, std::string> fields;
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::string line;
  // Each key=value line is split at its first '=', so a value may itself hold '='. Lines without
  // one are ignored, and a repeated key keeps its last value. A failed probe gives an empty map.
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

double ProbeFormatDuration(const std::filesystem::path& file) {
  int status = 0;
  const auto bytes =
      Capture("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + file.string() + "'", status);
  // atof gives 0 when the output is empty or not a number.
  return std::atof(std::string(bytes.begin(), bytes.end()).c_str());
}

std::vector<std::vector<uint32_t>> DecodeFrames(const std::filesystem::path& file, int width, int height) {
  int status = 0;
  const auto bytes = Capture(
      "ffmpeg -v error -i '" + file.string() + "' -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt bgra -", status);
  std::vector<std::vector<uint32_t>> frames;
  const size_t frame_bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  // Only whole frames are kept, and any trailing partial frame is dropped. The width and height
  // must be the file's own, or the frames come out misaligned.
  for (size_t at = 0; at + frame_bytes <= bytes.size(); at += frame_bytes) {
    std::vector<uint32_t> frame(frame_bytes / 4);
    std::memcpy(frame.data(), bytes.data() + at, frame_bytes);
    frames.push_back(std::move(frame));
  }
  return frames;
}

const std::vector<uint32_t>& TimedFrames::At(uint64_t retrace) const {
  // upper_bound finds the first start after `retrace`, so the one before it is the last frame
  // begun by then. For starts {0, 3, 7}, At(5) gives frame 1 and At(7) gives frame 2.
  const auto after = std::upper_bound(retraces.begin(), retraces.end(), retrace);
  static const std::vector<uint32_t> kNone;
  // Before the first frame, the result refers to a static empty vector, so the returned reference
  // stays valid.
  if (after == retraces.begin()) return kNone;
  return pictures[static_cast<size_t>(after - retraces.begin() - 1)];
}

std::vector<uint64_t> FrameRetraces(const std::filesystem::path& file) {
  int status = 0;
  const auto text = Capture(
      "ffprobe -v error -select_streams v -show_entries frame=pts_time -of csv=p=0 '" + file.string() + "'", status);
  std::istringstream lines(std::string(text.begin(), text.end()));
  std::string line;
  std::vector<uint64_t> retraces;
  double first = 0;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    const double seconds = std::atof(line.c_str());
    if (retraces.empty()) first = seconds;
    // Times are counted from the first frame's timestamp, multiplied by 125875/1796 and rounded to
    // the nearest whole; a frame 1 s after the first gives 70.
    retraces.push_back(static_cast<uint64_t>(std::llround((seconds - first) * 125875.0 / 1796.0)));
  }
  return retraces;
}

TimedFrames DecodeTimedFrames(const std::filesystem::path& file, int width, int height) {
  TimedFrames timed;
  timed.pictures = DecodeFrames(file, width, height);
  timed.retraces = FrameRetraces(file);
  return timed;
}

std::vector<std::string> FrameHashes(const std::filesystem::path& file, const std::string& options) {
  int status = 0;
  const auto text =
      Capture("ffmpeg -v error -i '" + file.string() + "' -map 0:v " + options + " -f framemd5 -", status);
  std::istringstream lines(std::string(text.begin(), text.end()));
  std::string line;
  std::vector<std::string> hashes;
  while (std::getline(lines, line)) {
    const size_t comma = line.rfind(',');
    // Header lines start with '#'. The hash is the last comma-separated field, with its leading
    // spaces stripped.
    if (line.empty() || line[0] == '#' || comma == std::string::npos) continue;
    hashes.push_back(line.substr(line.find_first_not_of(' ', comma + 1)));
  }
  return hashes;
}

double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  // Unequal sizes or empty pictures give 0 rather than a ratio.
  if (a.size() != b.size() || a.empty()) return 0;
  double squares = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Shifts 0, 8 and 16 cover the three low bytes, so the top byte never counts.
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF);
      squares += static_cast<double>(d * d);
    }
  }
  if (squares == 0) return std::numeric_limits<double>::infinity();
  // The mean squared error is taken over three channels a pixel; for example, a mean of 1 gives
  // 10*log10(65025), about 48.1 dB.
  const double mean = squares / static_cast<double>(a.size() * 3);
  return 10.0 * std::log10(255.0 * 255.0 / mean);
}

std::vector<int16_t> DecodeAudio(const std::filesystem::path& file) {
  int status = 0;
  const auto bytes = Capture("ffmpeg -v error -i '" + file.string() + "' -map 0:a -f s16le -ac 2 -ar 48000 -", status);
  // An odd trailing byte is dropped.
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

platform::ScreenImage ReadPng(const std::filesystem::path& file) {
  platform::ScreenImage image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // If either the header read or the pixel read fails, the default-constructed image is returned
  // untouched.
  if (png_image_begin_read_from_file(&png, file.c_str()) == 0) return image;
  png.format = PNG_FORMAT_BGRA;  // bytes B, G, R, A: 0xAARRGGBB in memory order
  std::vector<uint32_t> pixels(static_cast<size_t>(png.width) * png.height);
  // A row stride of 0 asks libpng for rows packed at width pixels, which matches the vector's
  // size.
  if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) == 0) return image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels = std::move(pixels);
  return image;
}

DefaultData::DefaultData() {
  settings.volume_path = BuildDir() + "/tusk.vol";
  std::string error;
  music::LoadModuleFile(files, BuildDir() + "/tusk.xm", soundtrack, error);
}

uint64_t DefaultShowLast() {
  DefaultData data;
  // Fresh default data is built for each call, and the last retrace comes from measuring the
  // unseen run's timeline, not from running the show.
  return app::MeasureTimeline(data.Unseen()).last;
}

namespace {

class KeepingDisplay final : public machine::Display {
 public:
  KeepingDisplay(ReferenceRun& run, uint64_t from, uint64_t to) : run_(run), from_(from), to_(to) {}
  void Present(const machine::DisplayFrame& frame) override {
    // Frames are kept only for retraces in [from, to), while audio keeps being pulled through
    // retrace `to` itself.
    if (frame.retrace >= from_ && frame.retrace < to_) run_.frames.push_back(frame);
    if (player != nullptr && frame.retrace <= to_) Pull(frame.retrace);
  }
  void Pull(uint64_t retrace) {
    // Both ends are timeline frames, so sound is cut at the timeline frame where `from` begins,
    // not at a sample count.
    const uint64_t until = machine::TimelineFrameAtRetrace(retrace);
    const uint64_t keep_from = machine::TimelineFrameAtRetrace(from_);
    std::vector<int16_t> chunk(8192);
    while (true) {
      const uint64_t at = player->RenderedUpTo();
      // The buffer holds 8192 samples, so at most 4096 stereo frames are asked for at a time. `at`
      // is the timeline frame of chunk entry 0, read before rendering.
      const size_t n = player->RenderUpTo(until, chunk.data(), chunk.size() / 2);
      if (n == 0) break;
      for (size_t i = 0; i < n; ++i) {
        // Each stereo frame is two interleaved samples, appended only once the frame is at or
        // after keep_from.
        if (at + i >= keep_from) run_.audio.insert(run_.audio.end(), chunk.begin() + 2 * i, chunk.begin() + 2 * i + 2);
      }
    }
  }
  music::SoundtrackPlayer* player = nullptr;

 private:
  ReferenceRun& run_;
  uint64_t from_;
  uint64_t to_;
};

}  // namespace

ReferenceRun RunReference(uint64_t from, uint64_t to, bool with_audio) {
  ReferenceRun run;
  KeepingDisplay display(run, from, to);
  DefaultData data;
  machine::FrameClock clock(machine::ClockMode::Virtual);
  music::SoundtrackPlayer player(clock, data.soundtrack, false);
  app::Show show({clock, display, &player, data.nowhere, data.notes, data.files}, data.settings);
  // The player is attached only for runs with sound, and only after the show is built; until then,
  // Present pulls nothing.
  if (with_audio) display.player = &player;
  // For a window starting at 0, the frame current before Run is stored first, so frames[0] is
  // retrace 0 as ReferenceRun's indexing expects.
  if (from == 0) run.frames.push_back(show.Video().CurrentFrame());
  show.Run();
  run.last_retrace = show.Clock().Retrace();
  // After the show ends, the clock is stepped on, at most to one past its last retrace, so that
  // the last frame's sound is pulled.
  if (with_audio && to > run.last_retrace) {
    // The sound of the last frame runs to the start of the retrace after it.
    const uint64_t end = std::min<uint64_t>(to, run.last_retrace + 1);
    while (show.Clock().Retrace() < end) show.Clock().WaitNextRetrace();
    display.Pull(end);
  }
  return run;
}

}  // namespace tusk::testing
