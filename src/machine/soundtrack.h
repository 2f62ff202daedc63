#pragma once
// The soundtrack as every host takes it, natively and in the page: how a tracker
// module is rendered (so that both hosts make the same music), which files are played,
// and what the program says of one it cannot play (the page says it in the same words:
// src/web/page_facts_main.cpp). The renderer itself is the host's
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

// Why a file of `size` bytes (its number written out) larger than kLargestModuleBytes
// is not read. (The page fills in the size itself: hence a text.)
inline std::string ModuleTooLarge(std::string_view size) {
  std::string why = "it is ";
  why.append(size);
  return why + " bytes; a module is read up to " + std::to_string(kLargestModuleBytes) + " bytes";
}

// The note for a file larger than kLargestModuleBytes.
inline std::string MusicTooLarge(std::string_view name, uint64_t size) {
  return CannotPlayMusic(name, ModuleTooLarge(std::to_string(size)));
}

}  // namespace tusk::machine
