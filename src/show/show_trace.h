#pragma once
// A fingerprint of the whole show: what the display shows at every scene's first
// retrace and at every 70th retrace, run in virtual time. Two builds (or two versions
// of the code) that give the same trace show the same pictures at the same moments.
//
// One line a sample: the retrace, the display mode, and a 64-bit FNV-1a hash of the
// mode, the screen (64000 pixels, or the text cells, the shown page and its cursor)
// and the palette in force; a scene's first retrace adds "begins NAME". The last line
// is the show's last retrace, marked "end".

#include <string>

#include "show/unseen_show.h"

namespace tusk::app {

inline constexpr uint64_t kTraceEveryRetraces = 70;

// Runs the show unseen and gives its trace.
std::string TraceShow(const UnseenRun& run);

// Empty when the traces agree; otherwise names the first retrace where they part.
std::string TraceDifference(const std::string& expected, const std::string& actual);

}  // namespace tusk::app
