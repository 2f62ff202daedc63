#pragma once
// The music player as every host has it: 50 ticks for every second of music heard,
// whoever plays the sound. The host supplies only where the listener is in the music
// (a `SoundPlayback`: the native audio device, the page's WebAudio), or nothing at all;
// the counting, its three modes and the late start are this one class.
//
// Function 0 gets the sound ready (a device opens, paused), function 3 starts the music
// from its first frame, 2 polls. Where the count comes from:
// - Playback: real time with sound; the frames the listener has heard, so the pictures
//   follow the sound.
// - SteadyClock: real time without sound (none given, or it could not be played): the
//   frame clock's steady time.
// - Virtual: the frame clock's virtual time; nothing plays.
// In every mode the count is floor(frames / 960) at 48 kHz: 50 ticks a second.
//
// A late start runs in virtual time and goes live at a retrace: the sound then starts
// at the very frame the music has reached on the timeline, so from there it sounds and
// counts exactly as if it had played from the start.

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/audio_timeline.h"
#include "machine/console.h"
#include "machine/frame_clock.h"
#include "machine/player.h"

namespace tusk::machine {

// The soundtrack (48 kHz), played somewhere else: a source of heard frames.
class SoundPlayback {
 public:
  virtual ~SoundPlayback() = default;
  // What the note calls this sound when it cannot be had ("no audio device (...)").
  virtual std::string_view Name() const { return "audio"; }
  // Gets ready to play, paused (function 0). False, with the reason in `error`, when
  // it cannot be had.
  virtual bool Prepare(std::string& error) {
    (void)error;
    return true;
  }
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
  // The timeline frame the music started at, in the clock's modes (0 when it started
  // with its sound).
  uint64_t StartFrame() const { return start_frame_; }
  // Frames of music heard since the start (0 before it).
  uint64_t MusicFrames();

  // Virtual time only; call while the frame clock is still virtual, right before it
  // switches to real time (FrameClock::GoLiveAt). The music goes on from the
  // timeline's present moment, played (or by the steady clock when it cannot be).
  void GoLive();

  // The sound stops; the count goes on from where it stands, by the frame clock.
  void Silence();
  // The sound could not be played after all: says why, then as Silence.
  void SoundLost(const std::string& reason);

 private:
  void Load();
  void Start();
  // Readies the sound; false (said, and by the steady clock from now on) when it
  // cannot be had.
  bool Prepare();
  void Play(uint64_t music_frame, uint64_t timeline_frame);
  void NoteNoSound(const std::string& reason) const;
  uint64_t Position();

  FrameClock& clock_;
  SoundPlayback* playback_;
  const Diagnostics* notes_;
  PlaybackMode mode_;
  bool loaded_ = false;
  bool prepared_ = false;
  bool started_ = false;
  uint64_t start_frame_ = 0;  // timeline frame of the music's start
  uint64_t played_from_ = 0;  // timeline frame where the playback's first frame stands
  TickCounter counter_;
};

}  // namespace tusk::machine
