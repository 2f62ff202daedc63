#pragma once
// Our resident music player: it plays a tracker module and counts 50 ticks for every
// second of music heard.
//
// Functions: 0 loads (prepares the module and opens the output, paused), 3 starts the
// music from its beginning, 2 polls (brings the count up to date with what has been
// heard; every read does the same, so nothing depends on it).
//
// Where the count comes from:
// - Device: real time with an audio device; frames the listener has heard, from the
//   frames handed to the device less its buffering, so pictures and sound agree.
// - SteadyClock: real time without a device (or muted): the frame clock's steady time.
// - Virtual: the frame clock's virtual time. Nothing plays; RenderUpTo gives the audio
//   of each stretch of the timeline, sample-exact, for a recorder.
// In every mode the count is floor(frames / 960) at 48 kHz: 50 ticks a second.
//
// A late start (seeking) begins in virtual time and goes live at a retrace: GoLive
// carries the music from the very sample it has reached on the timeline to the device
// (or the steady clock), so from there it sounds and counts exactly as if it had
// played in real time from the start.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/console.h"
#include "music/audio_output.h"
#include "music/audio_timeline.h"
#include "music/module_renderer.h"
#include "machine/player.h"
#include "machine/frame_clock.h"

namespace tusk::music {

enum class AudioMode : uint8_t { Device, SteadyClock, Virtual };

class SoundtrackPlayer final : public machine::Player {
 public:
  // `module` holds the bytes of a module (checked with LoadModuleFile), or nothing for
  // a silent player; `mute` plays silently with the same clock. `notes` (when given)
  // receives the one line that says when no audio device could be opened. `goes_live`: the
  // clock is virtual now and GoLive will be called; the audio system is taken here,
  // on the thread that owns SDL, as for a device.
  SoundtrackPlayer(machine::FrameClock& clock, std::vector<uint8_t> module, bool mute,
                   const machine::Diagnostics* notes = nullptr, bool goes_live = false);
  ~SoundtrackPlayer() override;
  SoundtrackPlayer(const SoundtrackPlayer&) = delete;
  SoundtrackPlayer& operator=(const SoundtrackPlayer&) = delete;

  void Call(uint16_t function) override;
  uint32_t Ticks() override;
  void SetTicks(uint32_t ticks) override;

  AudioMode Mode() const { return mode_; }
  bool Started() const { return started_; }
  // Frames of music heard since the start (0 before it).
  uint64_t MusicFrames();

  // Virtual time only: writes the audio of the timeline from where the last call
  // stopped up to frame `timeline_frame` (TimelineFrameAtRetrace gives the frame of a
  // retrace), never past the present, at most `capacity_frames` frames; returns how
  // many it wrote. Frames before the start of the music are silence.
  size_t RenderUpTo(uint64_t timeline_frame, int16_t* interleaved, size_t capacity_frames);
  uint64_t RenderedUpTo() const { return rendered_up_to_; }

  // Virtual time only; call while the frame clock is still virtual, right before it
  // switches to real time. The music goes on from the timeline's present moment on the
  // audio device (muted, without a module or without a device: by the steady clock).
  void GoLive();

  // Closes the audio device at once (any thread): used when the program ends early.
  void StopAudio();

 private:
  void Load();
  void Start();
  // Opens the device for the renderer; falls back to the steady clock, saying so.
  void OpenDevice();
  uint64_t Position();

  machine::FrameClock& clock_;
  std::vector<uint8_t> module_bytes_;
  bool mute_;
  const machine::Diagnostics* notes_;
  AudioMode mode_;
  bool audio_system_ = false;  // SDL's audio subsystem taken by the constructor
  bool loaded_ = false;
  bool started_ = false;
  uint64_t start_frame_ = 0;  // timeline frame of the music's start (clock modes, late starts)
  uint64_t device_from_ = 0;  // timeline frame where the device's first frame stands (late starts)
  TickCounter counter_;
  std::unique_ptr<ModuleRenderer> renderer_;
  std::unique_ptr<AudioOutput> output_;
  uint64_t rendered_up_to_ = 0;  // RenderUpTo: the timeline frame written next
};

}  // namespace tusk::music
