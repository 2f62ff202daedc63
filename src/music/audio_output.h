#pragma once
// An SDL audio device playing 48 kHz interleaved stereo s16, pulled from a source on
// SDL's audio thread, and the position the listener has heard.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "music/heard_position.h"

namespace tusk::music {

class AudioOutput {
 public:
  // Fills `frames` frames; called on the audio thread only.
  using Source = std::function<void(int16_t* interleaved, size_t frames)>;
  // What the program does when the source runs out of memory on the audio thread,
  // which has nobody to hand the failure to: says so and ends the program.
  using OutOfMemory = void (*)();

  // Starts SDL's audio subsystem ahead of Open, on the thread that owns SDL (the main
  // thread), so Open from another thread only takes a reference. Each successful call
  // is paired with ReleaseSystem.
  static bool PrepareSystem();
  static void ReleaseSystem();
  // Frees what SDL keeps for the calling thread (its last error message): for a thread
  // SDL did not start that has used the device, as it ends.
  static void ReleaseThreadState();

  // Opens the default device, paused; nullptr with the reason in `error` when none opens.
  // `on_out_of_memory` is called should `source` run out of memory (nullptr: the
  // program ends as on any exception nobody catches).
  static std::unique_ptr<AudioOutput> Open(Source source, OutOfMemory on_out_of_memory, std::string& error);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  void Start();
  // Stops the device and waits until the source is no longer called. Any thread, any
  // number of times; the position stays where it was.
  void Close();

  // Frames the listener has heard since Start: never less than before.
  uint64_t HeardFrames();
  // Frames handed to the device so far.
  uint64_t DeliveredFrames();
  uint32_t BufferFrames() const { return buffer_frames_; }
  std::string DriverName() const { return driver_; }

 private:
  AudioOutput(Source source, OutOfMemory on_out_of_memory, uint32_t buffer_frames);
  static void Callback(void* user, uint8_t* stream, int bytes);
  static std::chrono::nanoseconds Now();

  Source source_;
  OutOfMemory on_out_of_memory_;
  uint32_t buffer_frames_;
  std::string driver_;
  std::atomic<uint32_t> device_{0};
  std::mutex mutex_;  // guards what follows, shared with the audio thread
  uint64_t delivered_ = 0;
  HeardPosition heard_;
  bool closed_ = false;
  uint64_t closed_at_ = 0;  // frames heard when the device was closed
};

}  // namespace tusk::music
