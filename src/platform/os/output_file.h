#pragma once
// Files that appear only when complete: written under a temporary name beside the
// target (same directory, so the final rename stays on one file system), then moved
// into place. Without permission to replace, an existing target is never replaced,
// not even one that appeared while the file was being written. With it, only a
// regular file is: a directory, a device, a named pipe or a socket in the target's
// place is never replaced, whatever the command line says.
//
// A symbolic link in the target's place stands for the file it names: with permission
// to replace, that file is written (its temporary file beside it, renamed over it, or
// created where the link names nothing yet) and the link stays as it is; a link to a
// directory, a device, a pipe or a socket is refused like them. Without permission, a
// link is an existing target.
//
// Temporary files are named ".NAME.tusk-PID-N.part", and held by the run writing them
// through an advisory lock on the file (an open file description lock, which a shared
// file system such as NFS carries to every host using it). One whose run was killed
// before it could remove it is taken away by the next run that writes in its folder:
// a file is abandoned only when that run can take its lock, never judged by a process
// number, which means nothing in another PID namespace (a container) or on another host.

#include <functional>
#include <string>
#include <vector>

namespace tusk::platform {

// Where an output named `target` goes.
struct OutputTarget {
  std::string file;           // the path written: `target`, or the end of the links standing there
  bool through_link = false;  // `target` is a symbolic link
  bool exists = false;        // something stands at `file`
  std::string kind;           // what stands at `file` when it is never replaced; empty otherwise
  int error = 0;              // errno when the links cannot be followed (ELOOP)
};
OutputTarget ResolveTarget(const std::string& target);

// Empty when `target` may be written: nothing is there, or a regular file (or a link
// to one, or a link naming nothing yet) that `overwrite` lets be replaced. Otherwise
// the reason it may not.
std::string CheckTarget(const std::string& target, bool overwrite);

// True when something (of any kind, a dangling symbolic link too) stands at `path`.
bool PathTaken(const std::string& path);

// What stands at `path` when it is something no output replaces ("a directory", "a
// symbolic link", "a device", "a named pipe", "a socket"); empty when nothing is
// there or a regular file is. A link is not followed.
std::string NeverReplacedKind(const std::string& path);

// A temporary file in the making, held locked from the moment it is made until it is
// moved into place or removed: while this object lives, no other run takes it for
// the leftover of a killed one. Destroyed while it still holds a file, it removes it.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates an empty, new temporary file beside the file `target` stands for (beside
  // the file a link there names). False with the reason in `error` when none can be made.
  bool MakeBeside(const std::string& target, std::string& error);
  // Creates one named after `name` in `folder` ("" for the current directory, else
  // ending in '/').
  bool MakeIn(const std::string& folder, const std::string& name, std::string& error);
  // Its path; empty when it holds no file.
  const std::string& Path() const { return path_; }
  // Moves it to `target` as the free MoveIntoPlace does; once moved, it holds nothing.
  bool MoveIntoPlace(const std::string& target, bool overwrite, std::string& error);
  // Removes the file (when the name is still this one's) and lets it go.
  void Remove();

 private:
  friend class StagingFolder;
  void Close();
  std::string path_;
  int fd_ = -1;
};

// Whether the temporary file open as `fd` is held by a live writer: false when its
// lock could be taken (its writer has gone; the lock is then held through `fd` until
// it is closed), true when it is held or cannot be told (a file system without locks).
bool TemporaryHeld(int fd);

// Moves `temporary` to `target`, replacing it only when `overwrite` is set and it is a
// regular file; through a link, the file it names is replaced. On failure the
// temporary file is left where it was and `error` says why.
bool MoveIntoPlace(const std::string& temporary, const std::string& target, bool overwrite, std::string& error);

// The reason given when a target exists and may not be replaced.
std::string ExistsMessage(const std::string& target);

// The folder an output named `target` is written in, where its temporary file goes:
// "" for the current directory, else ending in '/'.
std::string OutputFolder(const std::string& target);

// True when `name` is a temporary file's name as TemporaryFile makes them; the
// process that made it (on its own host, in its own PID namespace) in `pid`.
bool IsTemporaryName(const std::string& name, long& pid);

// Removes from `folder` ("" for the current directory) the temporary files of runs
// that ended before they could: regular files of this user, named as TemporaryFile
// names them, whose lock nobody holds. Nothing else is touched: not a file a live run
// holds, wherever that run is. Gives the paths removed, in order of name.
std::vector<std::string> RemoveLeftoverTemporaries(const std::string& folder);

// The same for every folder of `folders` once, each as OutputFolder gives them.
std::vector<std::string> RemoveLeftoverTemporaries(const std::vector<std::string>& folders);

// What is said about a leftover removed: "removed 'PATH', left by process PID, which
// ended before it was done".
std::string LeftoverRemovedNote(const std::string& path);

// A folder in which a run writes the files it puts in place together, made inside
// the folder they go to (so that every rename stays on one file system, whatever is
// mounted where): ".NAME.tusk-PID-N.stage". It is held through the temporary file
// ".NAME.tusk-PID-N.part" beside it, made before it and removed after it, so that a
// staging folder whose lock file is gone or free was left by a run that has ended.
// Destroyed, it removes the folder with everything in it, then its lock file.
class StagingFolder {
 public:
  StagingFolder() = default;
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // Makes it in `folder` (ending in '/', or "" for the current directory).
  bool Make(const std::string& folder, const std::string& name, std::string& error);
  // Its path, without a slash at the end; empty when there is none.
  const std::string& Path() const { return path_; }
  // Removes it and all it holds now.
  void Remove();
  // Leaves it where it is, with all it holds, and lets it go (its lock file removed),
  // so that the next run takes it for the leftover of one that ended.
  void Keep();

 private:
  TemporaryFile lock_;
  std::string path_;
};

// True when `name` is a staging folder's name as StagingFolder makes them.
bool IsStagingName(const std::string& name, long& pid);

// The staging folders in `folder` (as RemoveLeftoverTemporaries takes it) that runs
// left when they ended, each held (its lock taken) while `take` is called with its
// path; `take` removes it, or leaves it and says why not. In order of name.
void TakeLeftoverStaging(const std::string& folder, const std::function<void(const std::string& path)>& take);

// Removes `path` and everything in it, never following a symbolic link; true when
// nothing is left of it.
bool RemoveTree(const std::string& path);

}  // namespace tusk::platform
