#include "music_fixtures.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "instruments.h"
#include "score.h"
#include "xm_writer.h"

namespace tusk::testing {

const std::vector<uint8_t>& ShortModule() {
  static const std::vector<uint8_t> bytes = [] {
    using namespace soundtrack;
    Score s;
    const int first = s.Section(4 * 16 * 6, 64);
    const char* chords[4] = {"Am", "F", "C", "G"};
    for (int bar = 0; bar < 4; ++bar) {
      const int row = first + bar * 16;
      s.Note(row, kChBass, ChordBass(chords[bar]), kBass, 50);
      const auto notes = Voicing(ParseChord(chords[bar]), 64);
      s.Note(row, kChPad1, notes[0], kStab, 40);
      s.Note(row, kChPad2, notes[1], kStab, 40);
      s.Note(row, kChPad3, notes[2], kStab, 40);
      for (int beat = 0; beat < 4; ++beat) s.Note(row + 4 * beat, kChKick, kDrumNote, kKick, 50);
    }
    return WriteXm(s.Build("test loop", MakeInstruments()));
  }();
  return bytes;
}

double Rms(const std::vector<int16_t>& interleaved, size_t from_frame, size_t to_frame) {
  double sum = 0.0;
  size_t n = 0;
  for (size_t i = from_frame * 2; i < to_frame * 2 && i < interleaved.size(); ++i) {
    sum += static_cast<double>(interleaved[i]) * interleaved[i];
    ++n;
  }
  return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n));
}

std::string DefaultSoundtrackPath() {
  // The build puts the soundtrack beside the program.
  const char* dir = std::getenv("TUSK_BUILD_DIR");
  if (dir != nullptr) return std::string(dir) + "/tusk.xm";
  const char* binary = std::getenv("TUSK_BINARY");
  if (binary != nullptr) return (std::filesystem::path(binary).parent_path() / "tusk.xm").string();
  // Run by hand from the build tree: the test programs sit one directory below.
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return (exe.parent_path().parent_path() / "tusk.xm").string();
}

}  // namespace tusk::testing
