#pragma once
// Files that appear only when complete: written under a temporary name beside the
// target (same directory, so the final rename stays on one file system), then moved
// into place. Without permission to replace, an existing target is never replaced,
// not even one that appeared while the file was being written.

#include <string>

namespace tusk::platform {

// Creates an empty, new temporary file beside `target` and gives its path; "" with
// the reason in `error` when none can be made.
std::string MakeTemporaryBeside(const std::string& target, std::string& error);

// Moves `temporary` to `target`, replacing it only when `overwrite` is set. On failure
// the temporary file is left where it was and `error` says why.
bool MoveIntoPlace(const std::string& temporary, const std::string& target, bool overwrite, std::string& error);

// The reason given when a target exists and may not be replaced.
std::string ExistsMessage(const std::string& target);

// Before anything is made: false, with the reason in `error`, when `target` exists and
// may not be replaced.
bool CheckTarget(const std::string& target, bool overwrite, std::string& error);

}  // namespace tusk::platform
