// page-facts: writes the program's numbers that the page's JavaScript needs before the
// program itself is loaded (the rate its AudioContext plays at and how its music worklet
// renders a module, the font file's layout, the screen's width, the canvas's largest
// side) and the words it says of music it cannot play, as one script the build puts at
// the end of tusk.js: `tuskFacts`. Run by the build under node; each number and word is
// defined once, in C++, and the page takes it from here.
#include <cstdio>
#include <string>
#include <string_view>

#include "machine/audio_timeline.h"
#include "machine/console.h"
#include "machine/display.h"
#include "machine/soundtrack.h"
#include "web/canvas_display.h"
#include "web/page_font.h"

namespace {

// `text` as a JavaScript string literal.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    if (c == '\n') {
      quoted += "\\n";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: page-facts FILE.js\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  namespace machine = tusk::machine;
  namespace web = tusk::web;
  // The note for music that cannot be played, as the program gives it, with {name} and
  // {why} to fill in; the reasons, {size} to fill in for a file too large.
  machine::StringSink note;
  machine::Diagnostics(note).Note(machine::CannotPlayMusic("{name}", "{why}"));
  std::fprintf(out,
               "// The program's numbers for the page (made by the build: src/web/page_facts_main.cpp).\n"
               "var tuskFacts = Object.freeze({\n"
               "  sampleRateHz: %u,\n"
               "  framesPerTick: %u,\n"
               "  stereoSeparationPercent: %d,\n"
               "  interpolationTaps: %d,\n"
               "  repeatCount: %d,\n"
               "  largestModuleBytes: %llu,\n"
               "  screenWidth: %d,\n"
               "  fontGlyphBytes: %zu,\n"
               "  fontBytes: %zu,\n"
               "  largestCanvasSide: %d,\n"
               "  musicNote: %s,\n"
               "  emptyModule: %s,\n"
               "  notAModule: %s,\n"
               "  moduleTooLarge: %s,\n"
               "});\n",
               static_cast<unsigned>(machine::kSampleRateHz), static_cast<unsigned>(machine::kFramesPerTick),
               machine::kStereoSeparationPercent, machine::kInterpolationTaps, machine::kRepeatForever,
               static_cast<unsigned long long>(machine::kLargestModuleBytes), machine::kScreenWidth,
               web::kPageFontGlyphBytes, web::kPageFontBytes, web::kLargestCanvasSide, Quoted(note.text).c_str(),
               Quoted(machine::kEmptyModule).c_str(), Quoted(machine::kNotAModule).c_str(),
               Quoted(machine::ModuleTooLarge("{size}")).c_str());
  return std::fclose(out) == 0 ? 0 : 1;
}
