#pragma once
// A contact sheet: one picture that holds a frame of every scene, each labelled under
// it with the scene's number, name and the moment it shows, so that all the show's art
// is seen in one look. Each scene is looked at in seven moments, evenly across it, and
// pictured at the fullest of them: the one showing the most different colours (black
// aside; of a text screen, the most characters), the most of it lit breaking a tie,
// the earliest after that. So a scene is caught with its art on the screen, not in a
// fade, a flash or a reveal half done.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/recording.h"
#include "machine/screen_image.h"
#include "show/unseen_show.h"

namespace tusk::app {

// How many moments of each scene are looked at.
inline constexpr int kSheetMoments = 7;

// One frame of the sheet: the moments it may show, and its label's start.
struct SheetScene {
  std::vector<uint64_t> moments;  // retraces, in order
  std::string name;               // "3 rocket": the label, before the moment chosen
};

// The scenes the timeline saw played, in order, each with its moments.
std::vector<SheetScene> PlanSheet(const ShowTimeline& timeline);

// How full a frame is: larger is fuller (see above).
uint64_t Fullness(const machine::DisplayFrame& frame);

// "1:05.125": the moment of `retrace`, rounded up to the millisecond as --scenes says
// it, so that --screenshot with it shows that frame.
std::string MomentText(uint64_t retrace);

// The sheet as it is composed: frames of `frame_width` x `frame_height` (the
// graphics screen's own 320 x 200 for 0 x 0), five to a row, labels under them.
class ContactSheet {
 public:
  ContactSheet(std::vector<SheetScene> scenes, int frame_width, int frame_height);

  // The last retrace the sheet needs.
  uint64_t LastNeeded() const;
  // Looks at `frame` for every scene one of whose moments it is (the first retrace at
  // or after it); the fullest so far goes in the scene's slot.
  void Take(const machine::DisplayFrame& frame);
  // True when there is no scene at all.
  bool Empty() const { return scenes_.empty(); }
  // True once every scene has been looked at in all its moments.
  bool Complete() const;
  // The first moment not yet looked at (when not Complete).
  uint64_t Missing() const;
  // The label of each scene as it stands: "3 rocket 0:41.250".
  std::string Label(size_t scene) const;
  // The sheet, labels drawn.
  const machine::ScreenImage& Image();

 private:
  struct Slot {
    size_t looked = 0;     // moments looked at
    uint64_t chosen = 0;   // the retrace shown
    uint64_t fullest = 0;  // and how full it was
    bool filled = false;
  };
  struct Writer;
  void DrawLabels();

  std::vector<SheetScene> scenes_;
  std::vector<Slot> slots_;
  int frame_width_;
  int frame_height_;
  machine::ScreenImage image_;
  std::shared_ptr<Writer> writer_;
};

// --sheet FILE: the sheet as an output of an unwatched run, written when the show has
// passed every moment (through a temporary file beside FILE: complete or absent).
std::unique_ptr<OutputSink> MakeSheetSink(const ShowTimeline& timeline, const std::string& path, int frame_width,
                                          int frame_height, bool overwrite);

}  // namespace tusk::app
