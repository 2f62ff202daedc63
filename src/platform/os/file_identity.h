#pragma once
// Files by identity rather than by spelling: "a.png", "./a.png", "sub/../a.png", a
// symbolic link to it and a hard link of it are one file, whatever their names say.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tusk::platform {

// The device and inode of a file: two paths with the same identity are one file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of what `path` names, symbolic links followed; false (with errno's
// reason in `error`) when nothing is there.
bool IdentifyFile(const std::string& path, FileIdentity& identity, int& error);

// True when both paths name one existing file (hard links and links to it too).
bool SameFile(const std::string& a, const std::string& b);

// Where a file written at `target` ends up: the name it gets in which folder, once
// the symbolic links standing at `target` are followed. Two targets with the same
// landing are written over each other, whether anything is there yet or not.
struct Landing {
  std::string file;        // the path written: `target`, or the end of the links there
  std::string folder;      // its folder as a path ("" for the current one), ending in '/'
  FileIdentity folder_id;  // that folder, by identity
  std::string name;        // the name in it
  bool operator==(const Landing& other) const { return folder_id == other.folder_id && name == other.name; }
};

// The landing of `target`; false with errno's reason in `error` when its folder cannot
// be looked at (ENOENT: there is none; ENOTDIR: a file stands where a folder should,
// ELOOP: links in a circle).
bool FindLanding(const std::string& target, Landing& landing, int& error);

// True when files can be made in `folder` ("" for the current one) by this process;
// otherwise errno's reason (EACCES, EROFS, ...) in `error`.
bool FolderWritable(const std::string& folder, int& error);

}  // namespace tusk::platform
