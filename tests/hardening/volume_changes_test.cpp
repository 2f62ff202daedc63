// The data volume cut short while the show runs (another program truncating the file
// after the show opened it): the show plays on exactly as it does over a volume that
// short from the start, every picture the same, and each entry that now reads short
// is noted once, naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hardening/tusk_process.h"
#include "machine/console.h"
#include "platform/os/posix_files.h"
#include "show/show_trace.h"
#include "support/test_support.h"
#include "volume/volume_directory.h"

namespace tusk::hardening {
namespace {

namespace fs = std::filesystem;
namespace vol = volume;

// A file of the system's that is cut to `cut` bytes on the disk just before it is
// first read, after the show opened it and took its length.
class CutBeforeFirstRead final : public machine::ReadableFile {
 public:
  CutBeforeFirstRead(std::unique_ptr<machine::ReadableFile> file, std::string path, uint64_t cut)
      : file_(std::move(file)), path_(std::move(path)), cut_(cut) {}
  bool Size(uint64_t& bytes) override { return file_->Size(bytes); }
  bool Seek(uint32_t offset) override { return file_->Seek(offset); }
  machine::ReadResult Read(uint8_t* destination, uint32_t count) override {
    if (!cut_done_) {
      fs::resize_file(path_, cut_);
      cut_done_ = true;
    }
    return file_->Read(destination, count);
  }
  bool Close() override { return file_->Close(); }

 private:
  std::unique_ptr<machine::ReadableFile> file_;
  std::string path_;
  uint64_t cut_;
  bool cut_done_ = false;
};

// The system's files; the first one opened is cut before its first read.
class CutWhileOpen final : public machine::FileService {
 public:
  explicit CutWhileOpen(uint64_t cut) : cut_(cut) {}
  std::unique_ptr<machine::ReadableFile> OpenForReading(const std::string& path, int& error) override {
    std::unique_ptr<machine::ReadableFile> file = files_.OpenForReading(path, error);
    if (file == nullptr || opened_) return file;
    opened_ = true;
    return std::make_unique<CutBeforeFirstRead>(std::move(file), path, cut_);
  }

 private:
  platform::PosixFiles files_;
  uint64_t cut_;
  bool opened_ = false;
};

struct TracedRun {
  std::string trace;
  std::string notes;
};

TracedRun TraceOver(machine::FileService& files, const fs::path& volume) {
  machine::StringSink err;
  const machine::Diagnostics notes(err);
  TracedRun run;
  run.trace = app::TraceShow({files, volume.string(), true, &notes});
  run.notes = err.text;
  return run;
}

TEST(VolumeChanges, AVolumeCutWhileTheShowRunsPlaysAsAShortOneAndNotesEachEntryCutOnce) {
  const std::vector<uint8_t> whole = testing::BuildTestVolume();
  for (const uint32_t cut : {vol::Entry(7).offset + 1000, vol::Entry(12).offset, uint32_t{0}}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    testing::TempDir dir;
    testing::WriteFile(dir / "tusk.vol", whole);
    CutWhileOpen cutting(cut);
    const TracedRun changed = TraceOver(cutting, dir / "tusk.vol");
    ASSERT_EQ(fs::file_size(dir / "tusk.vol"), cut) << "the file was cut while open";

    // The same show over the file as short from the start.
    platform::PosixFiles files;
    const TracedRun short_one = TraceOver(files, dir / "tusk.vol");
    EXPECT_EQ(app::TraceDifference(short_one.trace, changed.trace), "");
    EXPECT_EQ(short_one.notes.find(", entry "), std::string::npos) << "a short volume has its one length note";

    // One note for each entry cut, none for any other, each the first time it is loaded.
    std::set<std::string> expected;
    for (int entry = 1; entry <= vol::kEntryCount; ++entry) {
      const vol::VolumeEntry& row = vol::Entry(entry);
      if (row.offset + row.size <= cut) continue;
      const uint32_t left = row.offset >= cut ? 0 : cut - row.offset;
      expected.insert("tusk: " + (dir / "tusk.vol").string() + ", entry " + std::to_string(entry) + ": only " +
                      std::to_string(left) + " of its " + std::to_string(row.size) +
                      " bytes could be read: the file is shorter than the " + std::to_string(whole.size()) +
                      " bytes it had when it was opened");
    }
    const std::vector<std::string> lines = Lines(changed.notes);
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected) << changed.notes;
    EXPECT_EQ(lines.size(), expected.size()) << changed.notes;
  }
}

}  // namespace
}  // namespace tusk::hardening
