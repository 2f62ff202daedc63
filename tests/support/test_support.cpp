/*
 * Helpers the test suites share: a display that records every frame presented to it, temporary
 * directories, whole-file reads and writes, and a synthetic data volume built to the directory's
 * exact layout. BuildTestVolume walks the directory entries in order and makes each entry's bytes
 * by its kind, with TestPicture, TestPalette and PlainRleStream, checking that each entry lands at
 * its recorded offset with its recorded size. The rest find the built program and run shell
 * commands inside a TempDir, catching their output in files there.
 */
#include "support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "volume/volume_directory.h"

namespace tusk::testing {

// Each byte is XORed in, then multiplied by the prime, so byte order changes the hash; a size of 0
// returns the starting value.
uint64_t HashBytes(const uint8_t* data, size_t size) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (size_t i = 0; i < size; ++i) {
    h ^= data[i];
    h *= 1099511628211ull;
  }
  return h;
}

// A summary is appended on every call; a full copy of the frame is kept only under Keep::Frames.
void RecordingDisplay::Present(const machine::DisplayFrame& frame) {
  if (on_present) on_present(frame);
  summaries_.push_back({frame.retrace, frame.mode, HashBytes(frame.pixels.data(), frame.pixels.size()), frame.palette});
  if (keep_ == Keep::Frames) frames_.push_back(frame);
}

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  // create_directory returns false when the name already exists, so a clash just draws another
  // random name; after 100 clashes the constructor throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("tusk-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner rights are given back first, so a test that took them away cannot stop remove_all; the
  // error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked after the write, so failing to open and failing to write both
  // throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Words(const std::string& text) {
  std::string words;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t';
    // Leading blanks are dropped and runs collapse to one space, while a trailing blank stays: "
    // a\n\tb " gives "a b ".
    if (space && (words.empty() || words.back() == ' ')) continue;
    words.push_back(space ? ' ' : c);
  }
  return words;
}

std::vector<uint8_t> PlainRleStream(const std::vector<uint8_t>& pixels, uint32_t size) {
  constexpr uint8_t kMarker = 0xFF;
  std::vector<uint8_t> body;
  size_t slack_at = SIZE_MAX;  // a run of 3 or more pixels that may give up some as literals
  size_t i = 0;
  while (i < pixels.size()) {
    const uint8_t v = pixels[i];
    size_t run = 1;
    while (i + run < pixels.size() && pixels[i + run] == v && run < 255) ++run;
    // Runs of 4 or more become triples of marker, value, count, and so does any run of the marker
    // value, which cannot appear as a literal; shorter runs are written as plain bytes.
    if (run >= 4 || v == kMarker) {
      if (slack_at == SIZE_MAX && v != kMarker) slack_at = body.size();
      body.insert(body.end(), {kMarker, v, static_cast<uint8_t>(run)});
    } else {
      body.insert(body.end(), run, v);
    }
    i += run;
  }
  if (body.size() + 3 > size) throw std::runtime_error("test picture does not fit its entry");
  // Padding comes in 3-byte empty runs, so the body must fill size - 3 up to a multiple of 3: for
  // size 100 and a 90-byte body, 7 % 3 gives an extra of 1.
  const size_t extra = (size - 3 - body.size()) % 3;
  if (extra != 0) {
    // Write the first `extra` pixels of a long run as literals, so that empty runs of
    // three bytes can pad the rest exactly.
    if (slack_at == SIZE_MAX) throw std::runtime_error("test stream cannot be padded to its size");
    const uint8_t v = body[slack_at + 1];
    // The run was at least 4 long and loses at most 2, so it stays a valid run.
    body[slack_at + 2] = static_cast<uint8_t>(body[slack_at + 2] - extra);
    // The literals go before the triple, so the decoded pixel order does not change.
    body.insert(body.begin() + static_cast<std::ptrdiff_t>(slack_at), extra, v);
  }
  while (3 + body.size() + 3 <= size) body.insert(body.end(), {kMarker, 0x00, 0x00});
  // The header holds the total size in 16 bits, low byte first.
  std::vector<uint8_t> out{kMarker, static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>(size >> 8)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::unique_ptr<machine::DisplayFrame> DetailedPicture() {
  auto frame = std::make_unique<machine::DisplayFrame>();
  frame->mode = machine::VideoMode::Graphics;
  frame->show_owns_display = true;
  for (int i = 0; i < 256; ++i) {
    // Components stay in 0..63: red rises with i / 4, blue falls, and green wraps through 63.
    frame->palette[static_cast<size_t>(i * 3)] = static_cast<uint8_t>(i / 4);
    frame->palette[static_cast<size_t>(i * 3 + 1)] = static_cast<uint8_t>((i * 3 / 4) & 63);
    frame->palette[static_cast<size_t>(i * 3 + 2)] = static_cast<uint8_t>(63 - i / 4);
  }
  for (int y = 0; y < machine::kScreenHeight; ++y) {
    for (int x = 0; x < machine::kScreenWidth; ++x) {
      frame->pixels[static_cast<size_t>(y * machine::kScreenWidth + x)] =
          static_cast<uint8_t>((x + y) / 2 + (x * y) % 7);
    }
  }
  return frame;
}

long EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  // waitpid is retried until it succeeds, so the child is reaped and its number freed before it is
  // returned.
  while (::waitpid(child, &status, 0) < 0) {
  }
  return child;
}

std::vector<uint8_t> TestPicture(int entry) {
  std::vector<uint8_t> picture(volume::kPictureBytes, 0);
  // Byte 0 of the 4-byte header holds the entry number, and the 320 x 200 pixels follow it.
  picture[0] = static_cast<uint8_t>(entry);
  // Horizontal stripes of 8 rows whose colour depends on the entry: compresses well.
  for (int y = 0; y < 200; ++y) {
    // For entry 2 at row 20, the stripe index is 2, so the colour is 32 + 2 = 34.
    const auto colour = static_cast<uint8_t>(entry * 16 + (y / 8) % 16);
    for (int x = 0; x < 320; ++x) picture[static_cast<size_t>(4 + y * 320 + x)] = colour;
  }
  return picture;
}

std::vector<uint8_t> TestPalette(int entry) {
  std::vector<uint8_t> palette(768);
  for (size_t i = 0; i < 768; ++i)
    palette[i] = static_cast<uint8_t>((i / 3 + static_cast<size_t>(entry) * 7 + i % 3) % 64);
  return palette;
}

std::vector<uint8_t> BuildTestVolume() {
  std::vector<uint8_t> file;
  for (int entry = 1; entry <= volume::kEntryCount; ++entry) {
    const volume::VolumeEntry& row = volume::Entry(entry);
    std::vector<uint8_t> bytes;
    switch (volume::KindOf(entry)) {
      case volume::EntryKind::RlePicture: bytes = PlainRleStream(TestPicture(entry), row.size); break;
      case volume::EntryKind::Palette: bytes = TestPalette(entry); break;
      case volume::EntryKind::Picture: bytes = TestPicture(entry); break;
      case volume::EntryKind::Sprite: {
        bytes.assign(row.size, 0);
        bytes[0] = 85;  // 85 x 77 = 6545 pixels
        bytes[2] = 77;
        // The pixel values 2..86 repeat every 85 bytes, one value for each column of a row.
        for (size_t i = 4; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(2 + (i - 4) % 85);
        break;
      }
    }
    // Entries must follow one another with no gaps, in entry order, and each generated entry must
    // match its directory size.
    if (file.size() != row.offset || bytes.size() != row.size) throw std::runtime_error("test volume layout");
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  return file;
}

std::string TuskBinary() {
  const char* path = std::getenv("TUSK_BINARY");
  return path != nullptr ? path : "tusk";
}

std::string BuildDir() {
  const char* dir = std::getenv("TUSK_BUILD_DIR");
  if (dir != nullptr) return dir;
  // For the bare default "tusk", parent_path is empty, so the result is empty.
  return std::filesystem::path(TuskBinary()).parent_path().string();
}

std::string LoneTusk(const TempDir& dir) {
  std::filesystem::create_directories(dir / "bin");
  const std::filesystem::path program = dir / "bin" / "tusk";
  std::filesystem::copy_file(TuskBinary(), program, std::filesystem::copy_options::overwrite_existing);
  // The soundtrack goes with it, so that the music player is there and the show goes on
  // to open its volume.
  std::filesystem::copy_file(BuildDir() + "/tusk.xm", dir / "bin" / "tusk.xm",
                             std::filesystem::copy_options::overwrite_existing);
  return program.string();
}

bool InstalledDataHas(const std::string& name) {
  // TUSK_INSTALL_DATADIR is fixed when the tests are compiled.
  return std::filesystem::exists(std::filesystem::path(TUSK_INSTALL_DATADIR) / name);
}

bool HaveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

RunResult RunCommandIn(const TempDir& dir, const std::string& command) {
  const std::string out_file = (dir / "stdout.bin").string();
  const std::string err_file = (dir / "stderr.bin").string();
  const int raw = std::system(
      ("cd '" + dir.Path().string() + "' && " + command + " >'" + out_file + "' 2>'" + err_file + "'").c_str());
  RunResult r;
  // std::system returns a raw wait status; a command ended by a signal gives -1.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const auto out = ReadFile(dir / "stdout.bin");
  const auto err = ReadFile(dir / "stderr.bin");
  r.out.assign(out.begin(), out.end());
  r.err.assign(err.begin(), err.end());
  // The capture files are deleted, so they never stay behind in the directory a test looks at.
  std::filesystem::remove(dir / "stdout.bin");
  std::filesystem::remove(dir / "stderr.bin");
  return r;
}

}  // namespace tusk::testing
