#include "music/soundtrack_player.h"

#include <algorithm>
#include <cstring>

namespace tusk::music {

SoundtrackPlayer::SoundtrackPlayer(machine::FrameClock& clock, std::vector<uint8_t> module, bool mute,
                                   const machine::Diagnostics* notes, bool goes_live)
    : clock_(clock),
      module_bytes_(std::move(module)),
      mute_(mute),
      notes_(notes),
      mode_(clock.Mode() == machine::ClockMode::Virtual ? AudioMode::Virtual
            : mute || module_bytes_.empty()             ? AudioMode::SteadyClock
                                                        : AudioMode::Device) {
  // The player is made where the program starts, on the thread that owns SDL; the
  // device itself opens later, when the show calls function 0.
  const bool device_later = goes_live && !mute && !module_bytes_.empty();
  if (mode_ == AudioMode::Device || device_later) audio_system_ = AudioOutput::PrepareSystem();
}

SoundtrackPlayer::~SoundtrackPlayer() {
  StopAudio();
  output_.reset();
  if (audio_system_) AudioOutput::ReleaseSystem();
}

void SoundtrackPlayer::Call(uint16_t function) {
  switch (function) {
    case machine::kPlayerLoad:
      Load();
      break;
    case machine::kPlayerStart:
      Start();
      break;
    case machine::kPlayerPoll:
      (void)Ticks();
      break;
    default:
      break;  // the player answers no other function
  }
}

void SoundtrackPlayer::Load() {
  if (loaded_) return;
  loaded_ = true;
  if (!module_bytes_.empty()) {
    std::string error;
    renderer_ = ModuleRenderer::Open(module_bytes_, error);
    // The bytes were checked when the file was read; failing here leaves silence.
  }
  if (mode_ == AudioMode::Device) OpenDevice();
}

void SoundtrackPlayer::OpenDevice() {
  if (renderer_ != nullptr) {
    ModuleRenderer* renderer = renderer_.get();
    std::string error;
    output_ = AudioOutput::Open([renderer](int16_t* out, size_t frames) { renderer->Render(out, frames); }, error);
    if (output_ != nullptr) return;
    if (notes_ != nullptr) notes_->Note("no audio device (" + error + "); playing silent, timed by the steady clock");
  }
  mode_ = AudioMode::SteadyClock;
}

void SoundtrackPlayer::GoLive() {
  if (mode_ != AudioMode::Virtual) return;
  const uint64_t now = clock_.Elapsed(kSampleRateHz);
  const bool audible = !mute_ && renderer_ != nullptr;
  mode_ = mute_ || module_bytes_.empty() ? AudioMode::SteadyClock : AudioMode::Device;
  if (!loaded_ || mode_ == AudioMode::SteadyClock) {
    // Not loaded: function 0 opens the device as in any real-time run. The steady
    // clock goes on from the frame clock's present, which is the timeline's.
    return;
  }
  if (!started_) {
    // Loaded but not started: the device opens paused, as function 0 would have.
    OpenDevice();
    return;
  }
  if (audible) {
    // The renderer stands where the music began, or where a recorder stopped pulling;
    // render the music up to the present and drop it. Rendering is in whole ticks, so
    // what follows is sample for sample what an unbroken run would play.
    const uint64_t reached = rendered_up_to_ > start_frame_ ? rendered_up_to_ : start_frame_;
    uint64_t skip = now > reached ? now - reached : 0;
    std::vector<int16_t> scratch(static_cast<size_t>(kFramesPerTick) * 50 * kAudioChannels);
    while (skip > 0) {
      const size_t frames = static_cast<size_t>(std::min<uint64_t>(skip, scratch.size() / kAudioChannels));
      renderer_->Render(scratch.data(), frames);
      skip -= frames;
    }
  }
  device_from_ = now;
  OpenDevice();
  if (mode_ == AudioMode::Device) output_->Start();
}

void SoundtrackPlayer::Start() {
  if (started_) return;
  Load();
  started_ = true;
  // Until now the count stood still at what was last written; it runs from here.
  const uint32_t count = counter_.At(0);
  if (mode_ == AudioMode::Device) {
    output_->Start();
    counter_.Set(count, 0);
    return;
  }
  start_frame_ = clock_.Elapsed(kSampleRateHz);
  counter_.Set(count, start_frame_);
}

uint64_t SoundtrackPlayer::Position() {
  if (mode_ == AudioMode::Device) return device_from_ + output_->HeardFrames();
  return clock_.Elapsed(kSampleRateHz);
}

uint64_t SoundtrackPlayer::MusicFrames() {
  if (!started_) return 0;
  // A device started with the music counts from it (start_frame_ 0); a late start
  // keeps the timeline's frames.
  return Position() - start_frame_;
}

uint32_t SoundtrackPlayer::Ticks() {
  if (!started_) return counter_.At(0);
  return counter_.At(Position());
}

void SoundtrackPlayer::SetTicks(uint32_t ticks) { counter_.Set(ticks, started_ ? Position() : 0); }

size_t SoundtrackPlayer::RenderUpTo(uint64_t timeline_frame, int16_t* interleaved, size_t capacity_frames) {
  if (mode_ != AudioMode::Virtual) return 0;
  const uint64_t now = clock_.Elapsed(kSampleRateHz);
  if (timeline_frame > now) timeline_frame = now;
  if (timeline_frame <= rendered_up_to_) return 0;
  uint64_t wanted = timeline_frame - rendered_up_to_;
  if (wanted > capacity_frames) wanted = capacity_frames;
  size_t written = 0;
  // Silence up to the start of the music (all of it before the start).
  const uint64_t music_from = started_ ? start_frame_ : UINT64_MAX;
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
    } else {
      std::memset(out, 0, frames * kAudioChannels * sizeof(int16_t));
    }
    written += frames;
  }
  rendered_up_to_ += written;
  return written;
}

void SoundtrackPlayer::StopAudio() {
  if (output_ != nullptr) output_->Close();
}

}  // namespace tusk::music
