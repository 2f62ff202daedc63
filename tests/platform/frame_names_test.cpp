// The names of a folder of frames: each retrace's picture under one name, and a name
// read back to its retrace only when it is the one that retrace is written under.
#include <gtest/gtest.h>

#include <string>

#include "platform/record/frame_writer.h"

namespace tusk::platform {
namespace {

TEST(FrameNames, ANameIsReadBackOnlyWhenItIsTheOneWritten) {
  const struct {
    const char* name;
    bool frame;
    uint64_t retrace;
  } cases[] = {
      {"000000.png", true, 0},
      {"000070.png", true, 70},
      {"012124.png", true, 12124},
      {"1234567.png", true, 1234567},
      {"0000070.png", false, 0},  // not the name 70 is written under
      {"00070.png", false, 0},
      {"000070.PNG", false, 0},
      {"000070.png.part", false, 0},
      {"abcdef.png", false, 0},
      {".png", false, 0},
      {"", false, 0},
      {"99999999999999999999.png", false, 0},  // more than a number holds
  };
  for (const auto& c : cases) {
    uint64_t retrace = 99;
    EXPECT_EQ(FrameWriter::FrameRetrace(c.name, retrace), c.frame) << c.name;
    if (c.frame) {
      EXPECT_EQ(retrace, c.retrace) << c.name;
      EXPECT_EQ(FrameWriter::FrameFileName(retrace), c.name);
    }
  }
}

}  // namespace
}  // namespace tusk::platform
