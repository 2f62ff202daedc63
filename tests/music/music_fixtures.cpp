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
  static const std::vector<uint8_t> kBytes = [] {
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
  return kBytes;
}

namespace {

// Ogg's page checksum: CRC-32 with polynomial 0x04C11DB7, most significant bit first.
uint32_t OggCrc(const std::vector<uint8_t>& page) {
  uint32_t crc = 0;
  for (const uint8_t byte : page) {
    crc ^= uint32_t{byte} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// One Ogg page holding `payload` (under 255 bytes) as its only packet.
std::vector<uint8_t> OggPage(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> page = {'O', 'g', 'g', 'S', 0, 0x02};  // version 0, first page of its stream
  page.insert(page.end(), 8, 0);                              // granule position
  page.insert(page.end(), {1, 0, 0, 0});                      // stream serial number
  page.insert(page.end(), 4, 0);                              // page sequence number
  page.insert(page.end(), 4, 0);                              // checksum, filled in below
  page.push_back(1);
  page.push_back(static_cast<uint8_t>(payload.size()));
  page.insert(page.end(), payload.begin(), payload.end());
  const uint32_t crc = OggCrc(page);
  for (int i = 0; i < 4; ++i) page[22 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
  return page;
}

// 16-bit sample frames that the writer's delta coding turns into exactly `raw` (of
// even length) in the file.
std::vector<int16_t> FramesWritingBytes(const std::vector<uint8_t>& raw) {
  std::vector<int16_t> frames;
  uint16_t value = 0;
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    value = static_cast<uint16_t>(value + (raw[i] | (raw[i + 1] << 8)));
    frames.push_back(static_cast<int16_t>(value));
  }
  return frames;
}

}  // namespace

const std::vector<uint8_t>& ModuleWithAnUnsupportedSample() {
  static const std::vector<uint8_t> kBytes = [] {
    using namespace soundtrack;
    Module module;
    module.name = "odd sample";
    module.channels = 2;
    Pattern pattern{64, 2, std::vector<Cell>(64 * 2)};
    pattern.cells[0] = {XmNote(60), 1, 0x50, 0, 0};
    pattern.cells[1] = {XmNote(48), 2, 0x50, 0, 0};
    module.patterns.push_back(pattern);
    // The sample's bytes: its length as Ogg would decode it, then one Ogg page whose
    // packet is no Vorbis header.
    std::vector<uint8_t> chunk = {64, 0, 0, 0};
    const std::vector<uint8_t> page = OggPage({'n', 'o', 't', ' ', 'v', 'o', 'r', 'b', 'i', 's'});
    chunk.insert(chunk.end(), page.begin(), page.end());
    Instrument odd;
    odd.name = "ogg";
    odd.sample.data = FramesWritingBytes(chunk);
    Instrument tone;
    tone.name = "tone";
    for (int i = 0; i < 20000; ++i) tone.sample.data.push_back(static_cast<int16_t>(8000 * std::sin(i * 0.05)));
    module.instruments = {odd, tone};
    return WriteXm(module);
  }();
  return kBytes;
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
