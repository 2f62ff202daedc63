// show-trace for the browser build, run under node: the whole show's trace (see
// app/show_trace.h) over a volume, as the native show-trace prints it, so that the
// two builds can be held against the same golden trace.
//   node show-trace.js VOLUME
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "show/show_trace.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: show-trace VOLUME\n", stderr);
    return 2;
  }
  // The volume is read whole into memory (the files node lends the program), then
  // read by the show through its file service as natively.
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "show-trace: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  tusk::machine::MemoryFiles files;
  files.Put(argv[1], std::move(bytes));
  const std::string trace = tusk::app::TraceShow({files, argv[1]});
  std::fputs(trace.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
