#pragma once
// What can be known about the outputs before the show is checked before it, so that a
// run that cannot end well is refused at once, with nothing written, instead of after
// minutes of encoding: an output that would replace a file the show reads, or another
// output (however either is spelled: "a.png" and "./a.png", a link, a hard link), an
// output into a folder that is not there or cannot be written in, and times past the
// end of the show.

#include <string>
#include <vector>

#include "app/output_request.h"
#include "show/unseen_show.h"

namespace tusk::app {

// A file the show reads, which no output may replace.
struct ShowInput {
  std::string path;
  std::string what;  // "the data volume"
};

// "" when every output may go where it is asked to, else why not, in one line. Looks
// at the file system, writes nothing.
std::string CheckOutputPlaces(const OutputRequest& request, const std::vector<ShowInput>& inputs);

// True when the times asked for need the show's length to be checked.
bool NeedsTimeline(const OutputRequest& request);

// "" when every time asked for is within the show as `timeline` measured it, else why
// not: "--screenshot 9:00 is at or past the end of the show (2:52.99)", each time
// as it was typed.
std::string CheckOutputTimes(const OutputRequest& request, const ShowTimeline& timeline);

}  // namespace tusk::app
