#include "music/soundtrack_player.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "machine/audio_timeline.h"

namespace tusk::music {

using machine::kAudioChannels;
using machine::kSampleRateHz;

// The module through the audio device: what the machine's player hears.
class SoundtrackPlayer::Device final : public machine::SoundPlayback {
 public:
  explicit Device(SoundtrackPlayer& owner) : owner_(owner) {}

  std::string_view Name() const override { return "audio device"; }

  // Opens the device, paused, pulling from the renderer (made at function 0).
  bool Prepare(std::string& error) override {
    ModuleRenderer* renderer = owner_.renderer_.get();
    output_ = AudioOutput::Open([renderer](int16_t* out, size_t frames) { renderer->Render(out, frames); },
                                owner_.on_out_of_memory_, error);
    return output_ != nullptr;
  }

  bool Play(uint64_t from_frame, std::string&) override {
    owner_.SkipMusicTo(from_frame);
    output_->Start();
    return true;
  }

  uint64_t HeardFrames() override { return output_->HeardFrames(); }
  void Stop() override { Close(); }

  // Any thread, any number of times.
  void Close() {
    if (output_ != nullptr) output_->Close();
  }

 private:
  SoundtrackPlayer& owner_;
  std::unique_ptr<AudioOutput> output_;
};

SoundtrackPlayer::SoundtrackPlayer(machine::FrameClock& clock, std::vector<uint8_t> module, bool mute,
                                   const machine::Diagnostics* notes, bool goes_live,
                                   AudioOutput::OutOfMemory on_out_of_memory)
    : clock_(clock),
      module_bytes_(std::move(module)),
      mute_(mute),
      on_out_of_memory_(on_out_of_memory),
      device_(mute || module_bytes_.empty() ? nullptr : std::make_unique<Device>(*this)),
      counting_(clock, device_.get(), notes) {
  // The player is made where the program starts, on the thread that owns SDL; the
  // device itself opens later, when the show calls function 0.
  const bool device_later = goes_live && device_ != nullptr;
  if (Mode() == machine::PlaybackMode::Playback || device_later) audio_system_ = AudioOutput::PrepareSystem();
}

SoundtrackPlayer::~SoundtrackPlayer() {
  StopAudio();
  device_.reset();
  if (audio_system_) AudioOutput::ReleaseSystem();
}

void SoundtrackPlayer::Call(uint16_t function) {
  if (function == machine::kPlayerLoad || function == machine::kPlayerStart) Load();
  counting_.Call(function);
}

void SoundtrackPlayer::Load() {
  if (loaded_) return;
  loaded_ = true;
  if (module_bytes_.empty()) return;
  std::string error;
  renderer_ = ModuleRenderer::Open(module_bytes_, error);
  // The bytes were checked when the file was read; failing here leaves silence.
  if (renderer_ == nullptr) counting_.Silence();
}

void SoundtrackPlayer::SkipMusicTo(uint64_t music_frame) {
  // The renderer stands where the music began, or where a recorder stopped pulling.
  // Rendering is in whole ticks, so what follows is sample for sample what an
  // unbroken run would play.
  if (music_frame <= music_rendered_) return;
  uint64_t skip = music_frame - music_rendered_;
  std::vector<int16_t> scratch(static_cast<size_t>(machine::kFramesPerTick) * 50 * kAudioChannels);
  while (skip > 0) {
    const size_t frames = static_cast<size_t>(std::min<uint64_t>(skip, scratch.size() / kAudioChannels));
    renderer_->Render(scratch.data(), frames);
    skip -= frames;
  }
  music_rendered_ = music_frame;
}

size_t SoundtrackPlayer::RenderUpTo(uint64_t timeline_frame, int16_t* interleaved, size_t capacity_frames) {
  if (Mode() != machine::PlaybackMode::Virtual) return 0;
  const uint64_t now = clock_.Elapsed(kSampleRateHz);
  if (timeline_frame > now) timeline_frame = now;
  if (timeline_frame <= rendered_up_to_) return 0;
  uint64_t wanted = timeline_frame - rendered_up_to_;
  if (wanted > capacity_frames) wanted = capacity_frames;
  size_t written = 0;
  // Silence up to the start of the music (all of it before the start).
  const uint64_t music_from = counting_.Started() ? counting_.StartFrame() : UINT64_MAX;
  if (rendered_up_to_ < music_from) {
    const uint64_t quiet = music_from - rendered_up_to_ < wanted ? music_from - rendered_up_to_ : wanted;
    std::memset(interleaved, 0, static_cast<size_t>(quiet) * kAudioChannels * sizeof(int16_t));
    written = static_cast<size_t>(quiet);
  }
  if (written < wanted) {
    int16_t* out = interleaved + written * kAudioChannels;
    const size_t frames = static_cast<size_t>(wanted) - written;
    if (renderer_ != nullptr && !mute_) {
      renderer_->Render(out, frames);
      music_rendered_ += frames;
    } else {
      std::memset(out, 0, frames * kAudioChannels * sizeof(int16_t));
    }
    written += frames;
  }
  rendered_up_to_ += written;
  return written;
}

void SoundtrackPlayer::StopAudio() {
  if (device_ != nullptr) device_->Close();
}

}  // namespace tusk::music
