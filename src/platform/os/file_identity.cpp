/*
 * Tells files and folders apart by device and inode rather than by spelling. IdentifyFile stats a
 * path, following links, and SameFile compares two such identities. FindLanding follows the links
 * at a target through ResolveTarget, splits the result at its last slash and records the folder's
 * identity. FolderWritable asks the system about access using the process's effective ids.
 */
#include "platform/os/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/output_file.h"

namespace tusk::platform {

namespace {

// Nothing to name the current folder with: ".".
const char* FolderPath(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }

}  // namespace

bool IdentifyFile(const std::string& path, FileIdentity& identity, int& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = errno;
    return false;
  }
  identity = {info.st_dev, info.st_ino};
  error = 0;
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  FileIdentity first;
  FileIdentity second;
  int error = 0;
  // One error variable serves both calls and is then dropped; two missing paths therefore never
  // count as the same file.
  return IdentifyFile(a, first, error) && IdentifyFile(b, second, error) && first == second;
}

bool FindLanding(const std::string& target, Landing& landing, int& error) {
  const OutputTarget at = ResolveTarget(target);
  if (at.error != 0) {
    error = at.error;
    return false;
  }
  landing.file = at.file;
  const size_t slash = at.file.rfind('/');
  // For example, "out/a.png" gives folder "out/" and name "a.png", while "a.png" gives folder ""
  // (which FolderPath turns into ".") and name "a.png".
  landing.folder = slash == std::string::npos ? std::string() : at.file.substr(0, slash + 1);
  landing.name = slash == std::string::npos ? at.file : at.file.substr(slash + 1);
  struct stat info {};
  if (::stat(FolderPath(landing.folder), &info) != 0) {
    error = errno;
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    error = ENOTDIR;
    return false;
  }
  landing.folder_id = {info.st_dev, info.st_ino};
  error = 0;
  return true;
}

bool FolderWritable(const std::string& folder, int& error) {
  // As this process may (its effective ids), not as the user who started it.
  if (::faccessat(AT_FDCWD, FolderPath(folder), W_OK | X_OK, AT_EACCESS) != 0) {
    error = errno;
    return false;
  }
  error = 0;
  return true;
}

}  // namespace tusk::platform
