#pragma once
// The show run unseen in virtual time, as fast as it can, with a player that only
// counts the music clock: for finding when its scenes begin, for its trace, and for
// checking a start before watching. Virtual time makes the clock the same whatever
// plays the music, so what these runs find holds for every run of the same volume.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "machine/playback_player.h"
#include "show/show.h"

namespace tusk::app {

struct UnseenRun {
  machine::FileService& files;
  std::string volume_path = volume::kVolumeName;
  bool player_resident = true;
  const machine::Diagnostics* notes = nullptr;  // nullptr: notes go nowhere
};

class UnseenShow {
 public:
  // Console text goes nowhere.
  UnseenShow(const UnseenRun& run, machine::Display& display, std::function<void(size_t scene)> scene_started = {});
  Show& Get() { return *show_; }

 private:
  machine::NullSink nowhere_;
  machine::Diagnostics quiet_{nowhere_};
  machine::FrameClock clock_{machine::ClockMode::Virtual};
  machine::PlaybackPlayer player_{clock_, nullptr};
  std::unique_ptr<Show> show_;
};

// When each scene begins and where the show ends.
struct ShowTimeline {
  std::array<uint64_t, kSceneCount> scene_starts{};  // the retrace each scene begins at
  size_t scenes_played = 0;                          // fewer than all when the show cannot play (no player, no volume)
  uint64_t last = 0;                                 // the last retrace presented
  ExitStatus status = ExitStatus::Complete;
};
ShowTimeline MeasureTimeline(const UnseenRun& run);

// The timeline as text: one line per scene, "m:ss.mmm  name", then the end. Each time
// is rounded up to the millisecond, so that --start with it shows that scene.
std::string TimelineText(const ShowTimeline& timeline);

// Why `what` (a time asked for, "start 540.000 s") at `retrace` comes after the
// show: "WHAT is at or past the end of the show (E s)"; empty when the retrace is
// within the show or the show could not be measured (its own failure is said when it
// plays).
std::string PastTheEnd(const ShowTimeline& timeline, uint64_t retrace, const std::string& what);

// Why watching from `start_retrace` (above 0) leaves nothing to see: "start S s is at
// or past the end of the show (E s)", measured unseen; empty when the start is fine or
// the show cannot be measured.
std::string StartPastTheEnd(const UnseenRun& run, uint64_t start_retrace);

}  // namespace tusk::app
