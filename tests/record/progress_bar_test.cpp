// The progress line: its figures, its bar, and silence when not on a terminal.
#include "platform/record/progress_bar.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace tusk::platform {
namespace {

struct LineCase {
  double done, total, speed;
  int columns;
  const char* expected;
};

TEST(FormatProgress, ShowsTimeDoneTimeInAllAndSpeedBehindABar) {
  const LineCase cases[] = {
      {0, 180, 0, 60, "[..........................................] 0:00.0 / 3:00.0"},
      {90, 180, 12.34, 50, "[############.............] 1:30.0 / 3:00.0  12.3x"},
      {61.25, 0, 3.5, 80, "1:01.2  3.5x"},                            // total not known: no bar
      {179.99, 180, 250, 30, "2:59.9 / 3:00.0  250.0x"},              // too narrow: no bar
      {200, 180, 0, 40, "[######################] 3:20.0 / 3:00.0"},  // past the end: full
      {45, 180, 2, 120,
       "[############......................................] 0:45.0 / 3:00.0  2.0x"},  // the bar stops at 50
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(FormatProgress(c.done, c.total, c.speed, c.columns), c.expected)
        << c.done << " " << c.total << " " << c.speed << " " << c.columns;
  }
}

TEST(ProgressBar, SaysNothingWhenItsOutputIsNotATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    ProgressBar bar(fds[1], "recording");
    EXPECT_FALSE(bar.Shown());
    bar.Update(1, 2);
    bar.Clear();
  }
  ::close(fds[1]);
  char c = 0;
  EXPECT_EQ(::read(fds[0], &c, 1), 0);
  ::close(fds[0]);
}

}  // namespace
}  // namespace tusk::platform
