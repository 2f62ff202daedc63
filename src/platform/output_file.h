#pragma once
// Files that appear only when complete: written under a temporary name beside the
// target (same directory, so the final rename stays on one file system), then moved
// into place. Without permission to replace, an existing target is never replaced,
// not even one that appeared while the file was being written. With it, only a
// regular file is: a directory, a device, a named pipe, a socket or a symbolic link
// in the target's place is never replaced, whatever the command line says.

#include <string>

namespace tusk::platform {

// Empty when `target` may be written: nothing is there, or a regular file that
// `overwrite` lets be replaced. Otherwise the reason it may not.
std::string CheckTarget(const std::string& target, bool overwrite);

// True when something (of any kind, a dangling symbolic link too) stands at `path`.
bool PathTaken(const std::string& path);

// What stands at `path` when it is something no output replaces ("a directory", "a
// symbolic link", "a device", "a named pipe", "a socket"); empty when nothing is
// there or a regular file is.
std::string NeverReplacedKind(const std::string& path);

// Creates an empty, new temporary file beside `target` and gives its path; "" with
// the reason in `error` when none can be made.
std::string MakeTemporaryBeside(const std::string& target, std::string& error);

// Moves `temporary` to `target`, replacing it only when `overwrite` is set and it is a
// regular file. On failure the temporary file is left where it was and `error` says why.
bool MoveIntoPlace(const std::string& temporary, const std::string& target, bool overwrite, std::string& error);

// The reason given when a target exists and may not be replaced.
std::string ExistsMessage(const std::string& target);

}  // namespace tusk::platform
