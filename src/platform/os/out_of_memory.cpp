#include "platform/os/out_of_memory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

namespace tusk::platform {

void SayOutOfMemory(int fd, const char* program) noexcept {
  static constexpr char kWords[] = ": out of memory; nothing more can be done\n";
  // One write of two pieces, so the line stays whole beside other threads' output;
  // nothing here may allocate.
  iovec pieces[2] = {{const_cast<char*>(program), std::strlen(program)},
                     {const_cast<char*>(kWords), sizeof kWords - 1}};
  (void)!::writev(fd, pieces, 2);
}

void EndOutOfMemory(const char* program) noexcept {
  SayOutOfMemory(2, program);
  ::_exit(kOutOfMemoryStatus);
}

}  // namespace tusk::platform
