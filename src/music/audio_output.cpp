#include "music/audio_output.h"

#include <SDL.h>
#include <dlfcn.h>

#include <exception>
#include <new>

#include "machine/audio_timeline.h"

namespace tusk::music {

using machine::kAudioChannels;
using machine::kSampleRateHz;

namespace {
// 1024 frames: 21 ms a buffer, short enough for the clock, long enough not to starve.
constexpr uint16_t kRequestedBufferFrames = 1024;

extern "C" void SilentAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// The ALSA library writes its own lines to standard error when it finds no sound card
// (eight of them on every run); the program says what matters in one note of its own.
// SDL loads the library itself, so its handler is set through the same library here,
// without linking it.
void SilenceAlsaMessages() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr) return;  // no ALSA here: nothing to silence (and nothing to free)
  if (auto set = reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(&SilentAlsaMessage);
  }
  // The library stays loaded: SDL uses the same copy, with the handler set.
}
}  // namespace

std::chrono::nanoseconds AudioOutput::Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

AudioOutput::AudioOutput(Source source, OutOfMemory on_out_of_memory, uint32_t buffer_frames)
    : source_(std::move(source)),
      on_out_of_memory_(on_out_of_memory),
      buffer_frames_(buffer_frames),
      heard_(buffer_frames, kSampleRateHz) {}

bool AudioOutput::PrepareSystem() {
  SilenceAlsaMessages();
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}
void AudioOutput::ReleaseSystem() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
void AudioOutput::ReleaseThreadState() { SDL_TLSCleanup(); }

std::unique_ptr<AudioOutput> AudioOutput::Open(Source source, OutOfMemory on_out_of_memory, std::string& error) {
  SilenceAlsaMessages();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kSampleRateHz);
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(kAudioChannels);
  want.samples = kRequestedBufferFrames;
  want.callback = &AudioOutput::Callback;
  // The object's address is fixed before the device exists, so the callback's pointer
  // is good from its first call.
  std::unique_ptr<AudioOutput> output(new AudioOutput(std::move(source), on_out_of_memory, kRequestedBufferFrames));
  want.userdata = output.get();
  SDL_AudioSpec have{};
  // SDL converts rate, format and channels if the device wants others; only the buffer
  // size may differ, and the position estimate takes the size obtained.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  output->buffer_frames_ = have.samples;
  output->heard_ = HeardPosition(have.samples, kSampleRateHz);
  const char* driver = SDL_GetCurrentAudioDriver();
  output->driver_ = driver != nullptr ? driver : "";
  output->device_.store(device);
  return output;
}

AudioOutput::~AudioOutput() { Close(); }

void AudioOutput::Start() {
  const SDL_AudioDeviceID device = device_.load();
  if (device != 0) SDL_PauseAudioDevice(device, 0);
}

void AudioOutput::Close() {
  const SDL_AudioDeviceID device = device_.exchange(0);
  if (device == 0) return;
  {
    // What has been heard stays heard; nothing more will be.
    std::lock_guard<std::mutex> lock(mutex_);
    closed_at_ = heard_.At(Now());
    closed_ = true;
  }
  // SDL_CloseAudioDevice waits for a running callback and joins the audio thread.
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

uint64_t AudioOutput::HeardFrames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_ ? closed_at_ : heard_.At(Now());
}

uint64_t AudioOutput::DeliveredFrames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return delivered_;
}

void AudioOutput::Callback(void* user, uint8_t* stream, int bytes) {
  auto* self = static_cast<AudioOutput*>(user);
  const size_t frames = static_cast<size_t>(bytes) / (kAudioChannels * sizeof(int16_t));
  uint64_t delivered_before = 0;
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    delivered_before = self->delivered_;
    self->heard_.OnRequest(delivered_before, Now());
  }
  // The source renders outside the lock, so reading the clock never waits for it. The
  // device's thread has nobody to hand a failure to: out of memory, the program ends.
  try {
    self->source_(reinterpret_cast<int16_t*>(stream), frames);
  } catch (const std::bad_alloc&) {
    if (self->on_out_of_memory_ != nullptr) self->on_out_of_memory_();
    std::terminate();
  }
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->delivered_ = delivered_before + frames;
}

}  // namespace tusk::music
