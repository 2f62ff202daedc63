#pragma once
// Watching the show: the show on a thread of its own, the display's loop (window or
// terminal) on the program's main thread.

#include <functional>

#include "platform/live/live_display.h"
#include "show/exit_status.h"
#include "show/show.h"

namespace tusk::app {

// Plays `show` on `display` and gives the show's exit status. When the viewer ends it
// early (closing the window: status 0; Ctrl+C: 130), `stop_sound` silences the music,
// the display is given back and the program ends at once: the show's thread is left
// where it stands, since nothing it holds needs saving. What the show's thread throws
// (and a thread that cannot be started) is thrown on to the caller, once the display
// is given back.
ExitStatus PlayLive(Show& show, platform::LiveDisplay& display, const std::function<void()>& stop_sound);
// The same for whatever `run` plays on the show's thread (a show, and another after
// it, as --watch starts it again).
ExitStatus PlayLive(const std::function<ExitStatus()>& run, platform::LiveDisplay& display,
                    const std::function<void()>& stop_sound);

}  // namespace tusk::app
