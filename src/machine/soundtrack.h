#pragma once
// The soundtrack as every host takes it, natively and in the page: how a tracker
// module is rendered (so that both hosts make the same music), which files are played,
// and what the program says of one it cannot play. The renderer itself is the host's
// (libopenmpt natively in src/music, libopenmpt built for the browser in the page).

#include <cstdint>
#include <string>
#include <string_view>

namespace tusk::machine {

// libopenmpt's render settings: the sample rate is kSampleRateHz (audio_timeline.h),
// each call renders one whole tick of kFramesPerTick frames (libopenmpt's output
// depends slightly on how a render is split into calls), 16-bit samples without
// dither (otherwise dithered with random noise, different on every run), and the
// module loops at its end, so that any module lasts as long as the show.
inline constexpr int kStereoSeparationPercent = 100;
inline constexpr int kInterpolationTaps = 8;  // windowed sinc
inline constexpr int kRepeatForever = -1;

// The largest module file read: far beyond any tracker module's size, and a bound on
// what a file given by mistake (a disk image, a sparse file) can make the program read.
inline constexpr uint64_t kLargestModuleBytes = uint64_t{256} << 20;

// Why a music file cannot be played.
inline constexpr std::string_view kEmptyModule = "the file is empty";
inline constexpr std::string_view kNotAModule = "not a module libopenmpt can play";

// "cannot play 'NAME': WHY", a note without the program's name.
inline std::string CannotPlayMusic(std::string_view name, std::string_view why) {
  std::string note = "cannot play '";
  note.append(name);
  note.append("': ");
  note.append(why);
  return note;
}

// The note for a file larger than kLargestModuleBytes.
inline std::string MusicTooLarge(std::string_view name, uint64_t size) {
  return CannotPlayMusic(name, "it is " + std::to_string(size) + " bytes; a module is read up to " +
                                   std::to_string(kLargestModuleBytes) + " bytes");
}

// The note for a file of `size` bytes that libopenmpt could (`opened`) or could not
// open, in the order the native program finds them out; empty when it plays.
inline std::string MusicRefusal(std::string_view name, uint64_t size, bool opened) {
  if (size > kLargestModuleBytes) return MusicTooLarge(name, size);
  if (size == 0) return CannotPlayMusic(name, kEmptyModule);
  if (!opened) return CannotPlayMusic(name, kNotAModule);
  return {};
}

}  // namespace tusk::machine
