// show-trace: prints the whole show's trace (see app/show_trace.h) over a volume.
//   show-trace VOLUME
#include <cstdio>
#include <string>

#include "platform/os/posix_files.h"
#include "show/show_trace.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: show-trace VOLUME\n", stderr);
    return 2;
  }
  tusk::platform::PosixFiles files;
  const std::string trace = tusk::app::TraceShow({files, argv[1]});
  std::fputs(trace.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
