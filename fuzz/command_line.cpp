// Fuzz target: any bytes as tusk's command line, the arguments split at NUL bytes,
// read as tusk reads them; what it asks for made into outputs is then checked against
// the file system as tusk checks it before the show (looking only, never writing).
//
// Whatever the arguments, nothing throws and nothing crashes; the same line is always
// read the same way; a line that is read is one tusk can act on: its recording can be
// made as its settings say, its stretch is not empty, its screenshots are named, each
// once, and outputs never go with a display or a late start.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/output_checks.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<std::string> Arguments(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string arg;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg.push_back(static_cast<char>(data[i]));
    }
  }
  if (size > 0) args.push_back(arg);
  return args;
}

void CheckRead(const tusk::app::ParseResult& parsed) {
  const tusk::app::Options& o = parsed.options;
  if (!parsed.error.empty() || o.help || o.version) return;
  const tusk::app::OutputRequest& out = o.outputs;
  Check(out.to_retrace > out.from_retrace);
  if (!out.video.path.empty()) Check(tusk::platform::CheckRecorderSettings(out.video).empty());
  for (size_t i = 0; i < out.screenshots.size(); ++i) {
    Check(!out.screenshots[i].path.empty());
    for (size_t j = 0; j < i; ++j) Check(out.screenshots[i].path != out.screenshots[j].path);
  }
  if (o.MakesOutputs()) {
    Check(o.start_us == 0);
    Check(o.display == tusk::app::DisplayChoice::Auto || o.display == tusk::app::DisplayChoice::Headless);
    // Looked at as tusk looks before the show: a reason is one line (unless a name in
    // it has more).
    bool names_break_lines =
        out.video.path.find('\n') != std::string::npos || out.frames_dir.find('\n') != std::string::npos;
    for (const tusk::app::Screenshot& shot : out.screenshots) {
      names_break_lines = names_break_lines || shot.path.find('\n') != std::string::npos;
    }
    const std::string why = tusk::app::CheckOutputPlaces(out, {{"tusk.vol", "the data volume"}});
    Check(why.find('\n') == std::string::npos || names_break_lines);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string kHelp = tusk::app::UsageText();
  Check(!kHelp.empty());
  const std::vector<std::string> args = Arguments(data, size);
  try {
    const tusk::app::ParseResult first = tusk::app::ParseOptions(args);
    const tusk::app::ParseResult again = tusk::app::ParseOptions(args);
    Check(first.error == again.error);
    Check(first.options.outputs.video.path == again.options.outputs.video.path);
    Check(first.options.outputs.screenshots.size() == again.options.outputs.screenshots.size());
    CheckRead(first);
  } catch (...) {
    // No exception may end tusk: the command line must never throw one.
    std::abort();
  }
  return 0;
}
