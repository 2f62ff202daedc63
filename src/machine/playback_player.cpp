#include "machine/playback_player.h"

namespace tusk::machine {

PlaybackPlayer::PlaybackPlayer(FrameClock& clock, SoundPlayback* playback, const Diagnostics* notes)
    : clock_(clock),
      playback_(playback),
      notes_(notes),
      mode_(clock.Mode() == ClockMode::Virtual ? PlaybackMode::Virtual
            : playback != nullptr              ? PlaybackMode::Playback
                                               : PlaybackMode::SteadyClock) {}

void PlaybackPlayer::Call(uint16_t function) {
  switch (function) {
    case kPlayerLoad: Load(); break;
    case kPlayerStart: Start(); break;
    case kPlayerPoll: (void)Ticks(); break;
    default: break;  // the player answers no other function
  }
}

void PlaybackPlayer::Load() {
  if (loaded_) return;
  loaded_ = true;
  if (mode_ == PlaybackMode::Playback) (void)Prepare();
}

bool PlaybackPlayer::Prepare() {
  if (prepared_) return true;
  std::string error;
  if (playback_->Prepare(error)) {
    prepared_ = true;
    return true;
  }
  NoteNoSound(error);
  mode_ = PlaybackMode::SteadyClock;
  return false;
}

void PlaybackPlayer::Play(uint64_t music_frame, uint64_t timeline_frame) {
  if (!Prepare()) return;
  std::string error;
  if (playback_->Play(music_frame, error)) {
    played_from_ = timeline_frame;
    mode_ = PlaybackMode::Playback;
    return;
  }
  NoteNoSound(error);
  mode_ = PlaybackMode::SteadyClock;
}

void PlaybackPlayer::NoteNoSound(const std::string& reason) const {
  if (notes_ == nullptr) return;
  std::string note = "no ";
  note.append(playback_->Name());
  notes_->Note(note + " (" + reason + "); playing silent, timed by the steady clock");
}

void PlaybackPlayer::SoundLost(const std::string& reason) {
  if (playback_ == nullptr) return;
  NoteNoSound(reason);
  Silence();
}

void PlaybackPlayer::Start() {
  if (started_) return;
  Load();
  started_ = true;
  // Until now the count stood still at what was last written; it runs from here.
  const uint32_t count = counter_.At(0);
  if (mode_ == PlaybackMode::Playback) {
    // The music's own frames: ticks fall on its 960-frame boundaries, as heard.
    Play(0, 0);
    if (mode_ == PlaybackMode::Playback) {
      counter_.Set(count, 0);
      return;
    }
  }
  start_frame_ = clock_.Elapsed(kSampleRateHz);
  counter_.Set(count, start_frame_);
}

void PlaybackPlayer::GoLive() {
  if (mode_ != PlaybackMode::Virtual) return;
  mode_ = playback_ != nullptr ? PlaybackMode::Playback : PlaybackMode::SteadyClock;
  // The steady clock goes on from the frame clock's present, which is the timeline's.
  if (mode_ == PlaybackMode::SteadyClock) return;
  if (!started_) {
    // Function 3 plays the music from its start, as in any real-time run; readied as
    // function 0 would have readied it.
    if (loaded_) (void)Prepare();
    return;
  }
  // The music goes on from the frame the timeline has reached, and so does the count.
  const uint64_t now = clock_.Elapsed(kSampleRateHz);
  Play(now - start_frame_, now);
}

void PlaybackPlayer::Silence() {
  const uint32_t count = Ticks();
  if (playback_ != nullptr) playback_->Stop();
  playback_ = nullptr;
  if (mode_ != PlaybackMode::Playback) return;
  mode_ = PlaybackMode::SteadyClock;
  if (started_) counter_.Set(count, clock_.Elapsed(kSampleRateHz));
}

uint64_t PlaybackPlayer::Position() {
  if (mode_ == PlaybackMode::Playback) return played_from_ + playback_->HeardFrames();
  return clock_.Elapsed(kSampleRateHz);
}

uint64_t PlaybackPlayer::MusicFrames() {
  if (!started_) return 0;
  return Position() - start_frame_;
}

uint32_t PlaybackPlayer::Ticks() {
  if (!started_) return counter_.At(0);
  return counter_.At(Position());
}

void PlaybackPlayer::SetTicks(uint32_t ticks) { counter_.Set(ticks, started_ ? Position() : 0); }

}  // namespace tusk::machine
