#pragma once
// The data the show plays: the volume file, or a folder as tusk-vol extract writes it
// (its manifest volume.txt and the PNG files it names), built into a volume in memory
// with tusk-vol build's own rules (volume_folder): the same refusals, in the same
// words, and the same bytes. A folder that holds both a manifest and a tusk.vol is
// played from its pictures: they are what a maker edits, and a tusk.vol beside them is
// what was built from them before, perhaps no longer.
//
// The loaded data is the show's file service: the volume built (or, for watching, read
// whole when loaded, so that a show never reads a file half rewritten) is served from
// memory under its name; otherwise the show reads the volume file itself, as it always
// has.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/output_checks.h"
#include "machine/file_read.h"
#include "platform/os/posix_files.h"

namespace tusk::app {

// Where the data comes from.
struct DataSource {
  std::string folder;       // a folder to build the volume from; empty: the volume file
  std::string volume_path;  // the volume file, when there is no folder
  std::string note;         // what is said about the choice, once; empty: nothing
};

// --data DIR (`data_dir`): DIR when it holds a manifest, else DIR/tusk.vol; without
// it, the volume file found as always (`found_volume`).
DataSource ChooseDataSource(const std::string& data_dir, const std::string& found_volume);

// The data as loaded: the file service the show reads it through.
class ShowData final : public machine::FileService {
 public:
  // Loads from `source`: builds the folder's volume, or (with `into_memory`) reads the
  // volume file as it stands now; else only names the file, which the show opens
  // itself. False with the reason in `error`, in tusk-vol build's words, when the
  // folder cannot be built or the file cannot be read.
  bool Load(const DataSource& source, bool into_memory, std::string& error);

  // The name the show opens the volume by (the folder's manifest for a folder).
  const std::string& VolumePath() const { return volume_path_; }
  // Every file the data was read from, as the outputs must never replace them.
  const std::vector<ShowInput>& Inputs() const { return inputs_; }
  // The paths of Inputs, and how they stood just before they were read (FileWatch::Look).
  std::vector<std::string> InputPaths() const;
  const std::string& LookBefore() const { return look_; }
  // True when the volume is held in memory.
  bool InMemory() const { return bytes_ != nullptr; }
  // What is wrong with the volume held in memory, in one line ("" when nothing is, or
  // when none is held): its first fault, and how many more there are.
  std::string Faults() const;

  std::unique_ptr<machine::ReadableFile> OpenForReading(const std::string& path, int& error) override;

 private:
  std::string volume_path_;
  std::vector<ShowInput> inputs_;
  std::string look_;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;  // the first bytes of the volume, up to its size
  uint64_t file_size_ = 0;                             // and the whole size of the file they came from
  platform::PosixFiles files_;
};

}  // namespace tusk::app
