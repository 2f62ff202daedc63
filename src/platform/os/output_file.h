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
// Temporary files are named ".NAME.tusk-PID-N.part". One whose process was killed
// before it could remove it is taken away by the next run that writes in its folder.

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

// Creates an empty, new temporary file beside the file `target` stands for (beside
// the file a link there names) and gives its path; "" with the reason in `error` when
// none can be made.
std::string MakeTemporaryBeside(const std::string& target, std::string& error);

// Moves `temporary` to `target`, replacing it only when `overwrite` is set and it is a
// regular file; through a link, the file it names is replaced. On failure the
// temporary file is left where it was and `error` says why.
bool MoveIntoPlace(const std::string& temporary, const std::string& target, bool overwrite, std::string& error);

// The reason given when a target exists and may not be replaced.
std::string ExistsMessage(const std::string& target);

// The folder an output named `target` is written in, where its temporary file goes:
// "" for the current directory, else ending in '/'.
std::string OutputFolder(const std::string& target);

// True when `name` is a temporary file's name as MakeTemporaryBeside makes them; the
// process that made it in `pid`.
bool IsTemporaryName(const std::string& name, long& pid);

// Removes from `folder` ("" for the current directory) the temporary files of runs
// that ended before they could: regular files of this user, named as MakeTemporaryBeside
// names them, whose process is no longer running. Nothing else is touched. Gives the
// paths removed, in order of name.
std::vector<std::string> RemoveLeftoverTemporaries(const std::string& folder);

// The same for every folder of `folders` once, each as OutputFolder gives them.
std::vector<std::string> RemoveLeftoverTemporaries(const std::vector<std::string>& folders);

// What is said about a leftover removed: "removed 'PATH', left by process PID, which
// ended before it was done".
std::string LeftoverRemovedNote(const std::string& path);

}  // namespace tusk::platform
