#pragma once
// A music player whose soundtrack is rendered ahead and played by someone else (the
// browser's audio), counting 50 ticks for every second of it heard.
//
// The player asks its `SoundPlayback` to play the soundtrack from a frame and reads
// how many frames have been heard since; it renders nothing itself. Its clock is the
// native player's: function 3 starts the music from its first frame; with playback
// the count comes from the frames heard (so the pictures follow the sound), without it
// from the frame clock's steady time, and in virtual time from the virtual clock. A
// late start runs in virtual time and goes live at a retrace: the playback then starts
// at the very frame the music has reached on the timeline, so from there it sounds and
// counts exactly as if it had played from the start.

#include <cstdint>
#include <string>

#include "machine/audio_timeline.h"
#include "machine/console.h"
#include "machine/frame_clock.h"
#include "machine/player.h"

namespace tusk::machine {

// The soundtrack as rendered ahead (48 kHz), played somewhere else.
class SoundPlayback {
 public:
  virtual ~SoundPlayback() = default;
  // Plays the soundtrack from frame `from_frame` of the music, starting now. False,
  // with the reason in `error`, when it cannot be played.
  virtual bool Play(uint64_t from_frame, std::string& error) = 0;
  // Frames heard since the last Play; never goes back.
  virtual uint64_t HeardFrames() = 0;
  // Silent from now on.
  virtual void Stop() = 0;
};

enum class PlaybackMode : uint8_t { Playback, SteadyClock, Virtual };

class PlaybackPlayer final : public Player {
 public:
  // `playback` plays the soundtrack, or nullptr: the player counts silently by the
  // steady clock. `notes` (when given) receives the one line saying that the sound
  // could not be played.
  PlaybackPlayer(FrameClock& clock, SoundPlayback* playback, const Diagnostics* notes = nullptr);

  void Call(uint16_t function) override;
  uint32_t Ticks() override;
  void SetTicks(uint32_t ticks) override;

  PlaybackMode Mode() const { return mode_; }
  bool Started() const { return started_; }

  // Virtual time only; call while the frame clock is still virtual, right before it
  // switches to real time (FrameClock::GoLiveAt). The music goes on from the
  // timeline's present moment, played (or by the steady clock when it cannot be).
  void GoLive();

  // The sound stops; the count goes on from where it stands, by the frame clock.
  void Silence();
  // The sound could not be played after all: says why, then as Silence.
  void SoundLost(const std::string& reason);

 private:
  void Start();
  void Play(uint64_t music_frame, uint64_t timeline_frame);
  void NoteNoAudio(const std::string& reason) const;
  uint64_t Position();

  FrameClock& clock_;
  SoundPlayback* playback_;
  const Diagnostics* notes_;
  PlaybackMode mode_;
  bool started_ = false;
  uint64_t start_frame_ = 0;   // timeline frame of the music's start
  uint64_t played_from_ = 0;   // timeline frame where the playback's first frame stands
  TickCounter counter_;
};

}  // namespace tusk::machine
