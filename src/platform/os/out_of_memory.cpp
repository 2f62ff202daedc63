#include "platform/os/out_of_memory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

namespace tusk::platform {

void SayOutOfMemory(int fd, const char* program) noexcept {
  static constexpr char kSeparator[] = ": ";
  static constexpr char kLineEnd[] = "\n";
  // One write of four pieces, so the line stays whole beside other threads' output;
  // nothing here may allocate.
  iovec pieces[4] = {{const_cast<char*>(program), std::strlen(program)},
                     {const_cast<char*>(kSeparator), sizeof kSeparator - 1},
                     {const_cast<char*>(machine::kOutOfMemoryWords), sizeof machine::kOutOfMemoryWords - 1},
                     {const_cast<char*>(kLineEnd), sizeof kLineEnd - 1}};
  (void)!::writev(fd, pieces, 4);
}

void EndOutOfMemory(const char* program) noexcept {
  SayOutOfMemory(2, program);
  ::_exit(machine::kOutOfMemoryStatus);
}

}  // namespace tusk::platform
