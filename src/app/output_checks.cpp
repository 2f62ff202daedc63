#include "app/output_checks.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/file_identity.h"
#include "platform/record/frame_writer.h"

namespace tusk::app {

namespace {

using platform::Landing;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }
std::string FolderShown(const std::string& folder) { return Quoted(folder.empty() ? "." : folder); }

// Why nothing can be written at `target`, whose folder (`folder`) cannot be used.
std::string FolderRefusal(const std::string& target, const std::string& folder, int error) {
  switch (error) {
    case ENOENT: return "cannot write " + Quoted(target) + ": there is no folder " + FolderShown(folder);
    case ENOTDIR: return "cannot write " + Quoted(target) + ": " + FolderShown(folder) + " is not a folder";
    default: return "cannot write in " + FolderShown(folder) + ": " + std::strerror(error);
  }
}

// Why a file named as `landing` says cannot be made in its folder, when its name is
// longer than the file system there takes; "" when it is not.
std::string NameTooLong(const std::string& target, const Landing& landing) {
  const long most = ::pathconf(landing.folder.empty() ? "." : landing.folder.c_str(), _PC_NAME_MAX);
  if (most <= 0 || landing.name.size() <= static_cast<size_t>(most)) return {};
  return "cannot write " + Quoted(target) + ": " + std::strerror(ENAMETOOLONG) + " (a name in " +
         FolderShown(landing.folder) + " is at most " + std::to_string(most) + " bytes)";
}

// `path` without the slashes it ends in ("frames/" is "frames"; "/" stays).
std::string WithoutEndSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder of frames as it stands before the run: there already, or to be made by
// it in a folder that is there.
struct FramesFolder {
  bool asked = false;
  bool exists = false;
  platform::FileIdentity id;  // when it exists
  Landing made_at;            // where it is made, when it does not
};

// An output file, where it lands, and how it is named in messages.
struct OutputFile {
  std::string what;  // "the screenshot"
  std::string path;
  Landing landing;             // landing.file empty: its links cannot be followed
  bool in_new_frames = false;  // in the folder of frames this run makes: landing.name alone counts

  bool SamePlace(const OutputFile& other) const {
    if (landing.file.empty() || other.landing.file.empty() || in_new_frames != other.in_new_frames) return false;
    return in_new_frames ? landing.name == other.landing.name : landing == other.landing;
  }
};

// True when the frames of `request` would write a file named `name` in their folder.
bool FrameOfTheStretch(const OutputRequest& request, const std::string& name) {
  uint64_t retrace = 0;
  return platform::FrameWriter::FrameRetrace(name, retrace) && retrace >= request.from_retrace &&
         retrace < request.to_retrace;
}

std::string ReplacesInput(const std::string& what, const std::string& path, const std::vector<ShowInput>& inputs) {
  for (const ShowInput& input : inputs) {
    if (platform::SameFile(path, input.path)) {
      return what + " " + Quoted(path) + " would replace " + input.what + " " + Quoted(input.path) +
             "; what the show reads is never replaced";
    }
  }
  return {};
}

// The folder of frames: a folder there and writable, or one that can be made. "" or why not.
std::string FindFramesFolder(const std::string& dir, FramesFolder& frames) {
  frames.asked = true;
  struct stat info {};
  if (::stat(dir.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return "cannot write frames in " + Quoted(dir) + ": it is not a folder";
    int error = 0;
    if (!platform::FolderWritable(WithoutEndSlashes(dir) + "/", error)) return FolderRefusal(dir, dir, error);
    frames.exists = true;
    frames.id = {info.st_dev, info.st_ino};
    return {};
  }
  // A link naming nothing, or a folder that cannot be looked at, is left to the making
  // of the folder, which says why it cannot.
  int error = errno;
  if ((error != ENOENT && error != ENAMETOOLONG) || ::lstat(dir.c_str(), &info) == 0) return {};
  // Nothing there yet: it is made in its own folder, which must be there.
  if (platform::FindLanding(WithoutEndSlashes(dir), frames.made_at, error) &&
      platform::FolderWritable(frames.made_at.folder, error)) {
    return NameTooLong(dir, frames.made_at);
  }
  return FolderRefusal(dir, frames.made_at.folder, error);
}

// Where `file` lands: in a folder there and writable, or in the folder of frames this
// run makes. "" or why not. A target whose own links cannot be followed (a circle) is
// left to the checks that write, which say so before the show.
std::string Place(OutputFile& file, const FramesFolder& frames) {
  int error = 0;
  if (platform::FindLanding(file.path, file.landing, error)) {
    if (platform::FolderWritable(file.landing.folder, error)) return NameTooLong(file.path, file.landing);
  } else if (file.landing.file.empty()) {
    return {};
  } else if (error == ENOENT && frames.asked && !frames.exists) {
    Landing folder;
    int ignored = 0;
    if (platform::FindLanding(WithoutEndSlashes(file.landing.folder), folder, ignored) && folder == frames.made_at) {
      file.in_new_frames = true;
      return {};
    }
  }
  return FolderRefusal(file.path, file.landing.folder, error);
}

bool LandsOnAFrame(const OutputRequest& request, const OutputFile& file, const FramesFolder& frames) {
  if (file.landing.file.empty() || !frames.asked || !FrameOfTheStretch(request, file.landing.name)) return false;
  return file.in_new_frames || (frames.exists && file.landing.folder_id == frames.id);
}

// A frame that would be replaced may be a link to, or a hard link of, what the show reads.
std::string FramesReplaceInput(const OutputRequest& request, const std::vector<ShowInput>& inputs) {
  DIR* listing = ::opendir(request.frames_dir.c_str());
  if (listing == nullptr) return {};  // said when the frames are made
  std::string why;
  while (const dirent* entry = ::readdir(listing)) {
    if (!FrameOfTheStretch(request, entry->d_name)) continue;
    why = ReplacesInput("the frame", WithoutEndSlashes(request.frames_dir) + "/" + entry->d_name, inputs);
    if (!why.empty()) break;
  }
  ::closedir(listing);
  return why;
}

}  // namespace

std::string CheckOutputPlaces(const OutputRequest& request, const std::vector<ShowInput>& inputs) {
  FramesFolder frames;
  if (!request.frames_dir.empty()) {
    if (std::string why = FindFramesFolder(request.frames_dir, frames); !why.empty()) return why;
  }
  std::vector<OutputFile> files;
  for (const Screenshot& shot : request.screenshots) files.push_back({"the screenshot", shot.path, {}});
  if (!request.video.path.empty()) files.push_back({"the recording", request.video.path, {}});
  if (!request.sheet_path.empty()) files.push_back({"the sheet", request.sheet_path, {}});
  for (size_t i = 0; i < files.size(); ++i) {
    OutputFile& file = files[i];
    if (std::string why = Place(file, frames); !why.empty()) return why;
    if (std::string why = ReplacesInput(file.what, file.path, inputs); !why.empty()) return why;
    for (size_t j = 0; j < i; ++j) {
      if (!file.SamePlace(files[j])) continue;
      return file.what + " " + Quoted(file.path) + " is the same file as " + files[j].what + " " +
             Quoted(files[j].path) + "; each output needs a file of its own";
    }
    if (LandsOnAFrame(request, file, frames)) {
      return file.what + " " + Quoted(file.path) + " is the same file as a frame of --frames " +
             Quoted(request.frames_dir) + "; each output needs a file of its own";
    }
  }
  return frames.exists ? FramesReplaceInput(request, inputs) : std::string();
}

bool NeedsTimeline(const OutputRequest& request) { return !request.screenshots.empty() || request.from_retrace > 0; }

std::string CheckOutputTimes(const OutputRequest& request, const ShowTimeline& timeline) {
  for (const Screenshot& shot : request.screenshots) {
    const std::string why = PastTheEnd(timeline, shot.retrace, "--screenshot", shot.time_text);
    if (!why.empty()) return why;
  }
  if (request.video.path.empty() && request.frames_dir.empty()) return {};
  return PastTheEnd(timeline, request.from_retrace, "--from", request.from_text);
}

}  // namespace tusk::app
