// make_soundtrack: composes the show's default soundtrack and writes it as an XM
// module, its instruments synthesized here. The same bytes on every run.
//
//   make_soundtrack OUTPUT.xm
#include <cstdio>
#include <exception>

#include "composition.h"
#include "instruments.h"
#include "xm_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_soundtrack OUTPUT.xm\n");
    return 2;
  }
  try {
    const tusk::soundtrack::Score score = tusk::soundtrack::Compose();
    const std::vector<uint8_t> bytes =
        tusk::soundtrack::WriteXm(score.Build("tusk", tusk::soundtrack::MakeInstruments()));
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
      std::perror(argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_soundtrack: %s\n", e.what());
    return 1;
  }
  return 0;
}
