#pragma once
// Our resident music player: a tracker module played through the audio device, counted
// by the machine's one player (machine/playback_player.h), 50 ticks for every second
// of music heard. This is the native host of that player: the module rendered with
// libopenmpt, the device as the source of heard frames, and in virtual time the audio
// of each stretch of the timeline for a recorder.
//
// Functions: 0 loads (prepares the module and opens the device, paused), 3 starts the
// music from its beginning, 2 polls. Muted, or without a module, nothing plays and the
// count runs by the steady clock, exactly as it would with sound.

#include <cstdint>
#include <memory>
#include <vector>

#include "machine/console.h"
#include "machine/frame_clock.h"
#include "machine/playback_player.h"
#include "machine/player.h"
#include "music/audio_output.h"
#include "music/module_renderer.h"

namespace tusk::music {

class SoundtrackPlayer final : public machine::Player {
 public:
  // `module` holds the bytes of a module (checked with LoadModuleFile), or nothing for
  // a silent player; `mute` plays silently with the same clock. `notes` (when given)
  // receives the one line that says when no audio device could be opened. `goes_live`: the
  // clock is virtual now and GoLive will be called; the audio system is taken here,
  // on the thread that owns SDL, as for a device. `on_out_of_memory` runs on the
  // device's thread when rendering there runs out of memory (AudioOutput::Open).
  SoundtrackPlayer(machine::FrameClock& clock, std::vector<uint8_t> module, bool mute,
                   const machine::Diagnostics* notes = nullptr, bool goes_live = false,
                   AudioOutput::OutOfMemory on_out_of_memory = nullptr);
  ~SoundtrackPlayer() override;
  SoundtrackPlayer(const SoundtrackPlayer&) = delete;
  SoundtrackPlayer& operator=(const SoundtrackPlayer&) = delete;

  void Call(uint16_t function) override;
  uint32_t Ticks() override { return counting_.Ticks(); }
  void SetTicks(uint32_t ticks) override { counting_.SetTicks(ticks); }

  machine::PlaybackMode Mode() const { return counting_.Mode(); }
  bool Started() const { return counting_.Started(); }
  // Frames of music heard since the start (0 before it).
  uint64_t MusicFrames() { return counting_.MusicFrames(); }

  // Virtual time only: writes the audio of the timeline from where the last call
  // stopped up to frame `timeline_frame` (TimelineFrameAtRetrace gives the frame of a
  // retrace), never past the present, at most `capacity_frames` frames; returns how
  // many it wrote. Frames before the start of the music are silence.
  size_t RenderUpTo(uint64_t timeline_frame, int16_t* interleaved, size_t capacity_frames);
  uint64_t RenderedUpTo() const { return rendered_up_to_; }

  // Virtual time only; call while the frame clock is still virtual, right before it
  // switches to real time. The music goes on from the timeline's present moment on the
  // audio device (muted, without a module or without a device: by the steady clock).
  void GoLive() { counting_.GoLive(); }

  // Closes the audio device at once (any thread): used when the program ends early.
  void StopAudio();
  // The music stops (on the show's thread); the count goes on by the frame clock, as
  // without sound.
  void Silence() { counting_.Silence(); }

 private:
  class Device;

  // Makes the renderer (function 0, or 3 without it); without one the player is silent.
  void Load();
  // Renders and drops the music up to its frame `music_frame`: where the device takes
  // it up after a late start.
  void SkipMusicTo(uint64_t music_frame);

  machine::FrameClock& clock_;
  std::vector<uint8_t> module_bytes_;
  bool mute_;
  AudioOutput::OutOfMemory on_out_of_memory_;
  bool loaded_ = false;
  std::unique_ptr<ModuleRenderer> renderer_;
  uint64_t music_rendered_ = 0;     // frames of the music the renderer has given (off the device)
  std::unique_ptr<Device> device_;  // nullptr: muted, or no module
  machine::PlaybackPlayer counting_;
  bool audio_system_ = false;    // SDL's audio subsystem taken by the constructor
  uint64_t rendered_up_to_ = 0;  // RenderUpTo: the timeline frame written next
};

}  // namespace tusk::music
