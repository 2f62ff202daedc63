/*
 * Tests for VideoDevice paced by a virtual FrameClock, with a RecordingDisplay keeping one
 * DisplayFrame for each retrace presented. They cover presenting at each retrace, palette uploads
 * and their bounds, the back buffer flip, mode switches, poll pacing, the Console's output routing
 * and the default palette.
 */
#include "machine/video_device.h"

#include <gtest/gtest.h>

#include <climits>
#include <numeric>

#include "machine/console.h"
#include "support/test_support.h"

namespace tusk::machine {
namespace {

// clock and display are declared before video, so they are built first and live as long as the
// VideoDevice built from them.
struct Fixture {
  FrameClock clock{ClockMode::Virtual};
  testing::RecordingDisplay display;
  VideoDevice video{clock, display};
};

// WaitRetrace presents one frame and WaitFrames(4) four more, so five frames numbered 1 to 5;
// frame 0 keeps the 9 written before the value changed to 10.
TEST(VideoDevice, EveryRetracePresentsWhatStandsThen) {
  Fixture f;
  f.video.SetGraphicsMode();
  f.video.FrameBuffer()[5] = 9;
  f.video.WaitRetrace();
  f.video.FrameBuffer()[5] = 10;
  f.video.WaitFrames(4);
  ASSERT_EQ(f.display.Frames().size(), 5u);
  EXPECT_EQ(f.display.Frames()[0].pixels[5], 9);
  EXPECT_EQ(f.display.Frames()[1].pixels[5], 10);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(f.display.Frames()[i].retrace, i + 1);
}

// Source byte i is i % 64, which stays within the 6-bit range of a palette entry.
TEST(VideoDevice, UploadWaitsForTheRetraceThenReplacesThePaletteInOrder) {
  Fixture f;
  f.video.SetGraphicsMode();
  std::array<uint8_t, 768> source{};
  for (size_t i = 0; i < 768; ++i) source[i] = static_cast<uint8_t>(i % 64);
  f.video.UploadPalette(0, 256, source.data());
  // The upload waits exactly one retrace before the palette changes.
  EXPECT_EQ(f.clock.Retrace(), 1u);
  // The picture of that retrace still shows the palette before the upload.
  EXPECT_EQ(f.display.Frames()[0].palette, DefaultVgaPalette());
  EXPECT_TRUE(std::equal(source.begin(), source.end(), f.video.Palette().begin()));
  // Colour 7's red is byte 3 * 7 = 21.
  EXPECT_EQ(f.video.Palette()[3 * 7], source[21]) << "byte 3k is the red of colour k";
}

TEST(VideoDevice, AnUploadThatRunsPastTheLastColourChangesNothing) {
  struct Case {
    int first;
    int count;
  };
  // Past colour 255 (by one colour, by most of the palette, from its very end), before
  // colour 0, a count below 0, and sums that overflow an int.
  const Case cases[] = {{1, 256}, {255, 2}, {256, 1}, {0, 257}, {-1, 1}, {0, -1}, {INT_MAX, 1}, {1, INT_MAX}};
  // 512 colours of source, so no case reads past the buffer even if it were accepted.
  std::array<uint8_t, 3 * 512> source{};
  source.fill(7);
  for (const Case& c : cases) {
    Fixture f;
    f.video.SetGraphicsMode();
    const PaletteBytes before = f.video.Palette();
    f.video.UploadPalette(c.first, c.count, source.data());
    EXPECT_EQ(f.video.Palette(), before) << "first " << c.first << ", count " << c.count;
    // A refused upload waits no retrace and presents nothing.
    EXPECT_EQ(f.clock.Retrace(), 0u) << "first " << c.first << ", count " << c.count << ": no retrace waited";
    EXPECT_TRUE(f.display.Frames().empty());
  }
  // Up to the last colour is within the palette: that colour changes, no other.
  Fixture f;
  f.video.SetGraphicsMode();
  const PaletteBytes before = f.video.Palette();
  f.video.UploadPalette(255, 1, source.data());
  for (size_t i = 0; i < before.size(); ++i) {
    // Only bytes 765 to 767, colour 255's three, take the source's 7s.
    ASSERT_EQ(f.video.Palette()[i], i >= 3 * 255 ? 7 : before[i]) << "byte " << i;
  }
}

TEST(VideoDevice, FlipCopiesTheBackBufferUnchangedEvenWhenNothingWasDrawn) {
  Fixture f;
  MemoryArena arena;
  f.video.SetGraphicsMode();
  f.video.AllocateBackBuffer(arena);
  ASSERT_NE(f.video.BackBuffer(), nullptr);
  // The back buffer takes 0xFA00 bytes from the high pool of the arena.
  EXPECT_EQ(arena.High().Free(), kHighMemoryPeak + kPoolMargin - 0xFA00);
  // std::iota on uint8_t wraps every 256 bytes, so byte 0 holds 0 and byte 256 holds 0 again.
  std::iota(f.video.BackBuffer(), f.video.BackBuffer() + kScreenBytes, uint8_t{0});
  f.video.FlipBackBuffer();
  EXPECT_TRUE(std::equal(f.video.FrameBuffer(), f.video.FrameBuffer() + kScreenBytes, f.video.BackBuffer()));
  f.video.FrameBuffer()[0] = 99;
  f.video.WaitRetrace();
  f.video.FlipBackBuffer();
  // The 99 written straight to the frame buffer is overwritten, because a flip copies the whole
  // back buffer even when it is unchanged since the last flip.
  EXPECT_EQ(f.video.FrameBuffer()[0], 0);
}

TEST(VideoDevice, ModeSwitchesClearTheScreenAndRestoreTheDefaultPalette) {
  Fixture f;
  f.video.SetGraphicsMode();
  f.video.FrameBuffer()[100] = 7;
  const std::array<uint8_t, 768> black{};
  f.video.UploadPalette(0, 256, black.data());
  // The first SetTextMode undoes the black upload; the second clears the 'A' and the cursor move
  // made after the first.
  f.video.SetTextMode();
  f.video.Text().Write('A');
  f.video.Text().SetCursor(0, 3, 3);
  f.video.SetTextMode();
  EXPECT_EQ(f.video.Mode(), VideoMode::Text);
  EXPECT_EQ(f.video.Text().CharAt(0, 0), ' ');
  EXPECT_EQ(f.video.Text().Cursor(), (CursorPosition{0, 0}));
  EXPECT_EQ(f.video.Palette(), DefaultVgaPalette());
  f.video.SetGraphicsMode();
  // The pixel written before the switches is cleared by the time graphics mode is set again.
  EXPECT_EQ(f.video.FrameBuffer()[100], 0);
}

TEST(VideoDevice, PollingWaitsARetraceOnlyWhenNoneCameBetween) {
  Fixture f;
  // Reads and flips keep separate records: each kind waits only if no retrace came since its own
  // last call.
  f.video.PacePoll(Poll::ClockRead);
  EXPECT_EQ(f.clock.Retrace(), 0u) << "the first read does not wait";
  f.video.PacePoll(Poll::Flip);
  EXPECT_EQ(f.clock.Retrace(), 0u) << "reads and flips are paced apart";
  f.video.PacePoll(Poll::ClockRead);
  EXPECT_EQ(f.clock.Retrace(), 1u);
  // Retrace 1 came after the first flip, so this flip does not wait.
  f.video.PacePoll(Poll::Flip);
  EXPECT_EQ(f.clock.Retrace(), 1u);
  f.video.WaitRetrace();
  f.video.PacePoll(Poll::ClockRead);
  EXPECT_EQ(f.clock.Retrace(), 2u) << "a retrace came between: no wait";
}

TEST(Console, WritesBytesUpToTheTerminatorAndFollowsTheMode) {
  Fixture f;
  StringSink out;
  StringSink err;
  const Diagnostics notes(err);
  Console console(&f.video, out, notes);
  // Before any mode is set and in graphics mode, bytes go to out; "$never" stops at the '$'.
  console.PrintString("one\r\n$never");
  f.video.SetGraphicsMode();
  console.PrintString("two$");
  f.video.SetTextMode();
  console.PrintString("on screen\r\n$");
  console.Note("a note");
  EXPECT_EQ(out.text, "one\r\ntwo");
  EXPECT_EQ(err.text, "tusk: a note\n") << "notes go to the diagnostics, never into the show's output";
  EXPECT_EQ(f.video.Text().CharAt(0, 0), 'o');
  // In text mode the bytes go to the screen, not out: the 'n' of "on screen" stands in column 8.
  EXPECT_EQ(f.video.Text().CharAt(0, 8), 'n');
  EXPECT_EQ(f.video.Text().Cursor(), (CursorPosition{1, 0}));
  EXPECT_EQ(Console::Bytes("a$b"), "a");
}

TEST(DefaultVgaPalette, KnownEntries) {
  const PaletteBytes& p = DefaultVgaPalette();
  auto rgb = [&](int i) { return std::array<int, 3>{p[i * 3], p[i * 3 + 1], p[i * 3 + 2]}; };
  EXPECT_EQ(rgb(0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(rgb(6), (std::array<int, 3>{42, 21, 0}));
  EXPECT_EQ(rgb(7), (std::array<int, 3>{42, 42, 42}));
  EXPECT_EQ(rgb(15), (std::array<int, 3>{63, 63, 63}));
  EXPECT_EQ(rgb(16), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(rgb(31), (std::array<int, 3>{63, 63, 63}));
  EXPECT_EQ(rgb(32), (std::array<int, 3>{0, 0, 63}));
  EXPECT_EQ(rgb(40), (std::array<int, 3>{63, 0, 0}));
  EXPECT_EQ(rgb(44), (std::array<int, 3>{63, 63, 0}));
  EXPECT_EQ(rgb(48), (std::array<int, 3>{0, 63, 0}));
  EXPECT_EQ(rgb(55), (std::array<int, 3>{0, 16, 63}));
  EXPECT_EQ(rgb(56), (std::array<int, 3>{31, 31, 63}));
  EXPECT_EQ(rgb(104), (std::array<int, 3>{0, 0, 28}));
  EXPECT_EQ(rgb(247), (std::array<int, 3>{11, 12, 16}));
  EXPECT_EQ(rgb(248), (std::array<int, 3>{0, 0, 0}));
  // Expand6To8 maps the ends 0 and 63 to 0 and 255.
  EXPECT_EQ(Expand6To8(0), 0);
  EXPECT_EQ(Expand6To8(63), 255);
  EXPECT_EQ(Expand6To8(32), 130);
}

}  // namespace
}  // namespace tusk::machine
