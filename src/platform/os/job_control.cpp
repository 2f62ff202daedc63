#include "platform/os/job_control.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tusk::platform {

namespace {

// A member of the group keeps it from being orphaned when its parent is in another
// group of the same session: a shell with job control, which can continue it.
bool ParentKeepsGroup(pid_t parent, pid_t group, pid_t session) {
  const pid_t parent_group = ::getpgid(parent);
  const pid_t parent_session = ::getsid(parent);
  return parent_group >= 0 && parent_session >= 0 && parent_group != group && parent_session == session;
}

struct ProcessState {
  char state = 0;
  pid_t parent = 0;
  pid_t group = 0;
};

// "PID (NAME) S PPID PGRP ...": the name may hold anything, so it is read past its last ')'.
bool ReadProcessState(const char* pid, ProcessState& process) {
  const std::string path = std::string("/proc/") + pid + "/stat";
  FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return false;
  char text[1024];
  const size_t got = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[got] = '\0';
  const char* name_end = std::strrchr(text, ')');
  if (name_end == nullptr) return false;
  int parent = 0;
  int group = 0;
  if (std::sscanf(name_end + 1, " %c %d %d", &process.state, &parent, &group) != 3) return false;
  process.parent = parent;
  process.group = group;
  return true;
}

bool AllDigits(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

}  // namespace

bool ProcessGroupOrphaned() {
  const pid_t group = ::getpgrp();
  const pid_t session = ::getsid(0);
  // Started from a shell with job control: the usual answer, found at once.
  if (ParentKeepsGroup(::getppid(), group, session)) return false;
  // Any other member of the group may keep it: a shell running this program from a
  // script, say, whose own parent has job control.
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return true;
  bool kept = false;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(processes)) {
    if (!AllDigits(entry->d_name) || std::atol(entry->d_name) == self) continue;
    ProcessState process;
    if (!ReadProcessState(entry->d_name, process) || process.group != group || process.state == 'Z') continue;
    if (ParentKeepsGroup(process.parent, group, session)) {
      kept = true;
      break;
    }
  }
  ::closedir(processes);
  return !kept;
}

}  // namespace tusk::platform
