// show-trace: prints the whole show's trace (see app/show_trace.h) over a volume.
//   show-trace VOLUME [MODULE]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "app/show_trace.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: show-trace VOLUME [MODULE]\n", stderr);
    return 2;
  }
  tusk::app::ShowSettings settings;
  settings.volume_path = argv[1];
  if (argc == 3) {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "show-trace: cannot read %s\n", argv[2]);
      return 2;
    }
    settings.soundtrack.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string trace = tusk::app::TraceShow(settings);
  std::fputs(trace.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
