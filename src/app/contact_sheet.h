#pragma once
// A contact sheet: one picture that holds a frame of every scene, each labelled under
// it with the scene's number, name and the moment it shows, so that all the show's art
// is seen in one look. Each scene is pictured halfway through (its art is on screen by
// then: the fades of its start are over).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/recording.h"
#include "machine/screen_image.h"
#include "show/unseen_show.h"

namespace tusk::app {

// One frame of the sheet: the retrace it shows and its label.
struct SheetFrame {
  uint64_t retrace = 0;
  std::string label;  // "3 rocket 0:41.250"
};

// The frame of each scene the timeline saw played, in order.
std::vector<SheetFrame> PlanSheet(const ShowTimeline& timeline);

// The sheet as it is composed: frames of `frame_width` x `frame_height` (the
// graphics screen's own 320 x 200 for 0 x 0), five to a row, labels under them.
class ContactSheet {
 public:
  ContactSheet(std::vector<SheetFrame> frames, int frame_width, int frame_height);

  // The last retrace the sheet needs.
  uint64_t LastNeeded() const;
  // Places the picture of `frame` in every slot whose moment it is (the first retrace
  // at or after it).
  void Take(const machine::DisplayFrame& frame);
  // True when there is no slot at all.
  bool Empty() const { return frames_.empty(); }
  // True once every slot holds its picture.
  bool Complete() const;
  // The first slot still empty (when not Complete).
  const SheetFrame& Missing() const;
  const machine::ScreenImage& Image() const { return image_; }

 private:
  struct Impl;
  std::vector<SheetFrame> frames_;
  std::vector<bool> taken_;
  int frame_width_;
  int frame_height_;
  machine::ScreenImage image_;
  std::shared_ptr<Impl> impl_;
};

// --sheet FILE: the sheet as an output of an unwatched run, written when the show has
// reached every slot (through a temporary file beside FILE: complete or absent).
std::unique_ptr<OutputSink> MakeSheetSink(const ShowTimeline& timeline, const std::string& path, int frame_width,
                                          int frame_height, bool overwrite);

}  // namespace tusk::app
