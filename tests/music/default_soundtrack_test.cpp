// The default soundtrack as built: a module any tracker opens, longer than the show,
// its sections on the scenes' cues, its loudness changing where the scenes change.
#include <gtest/gtest.h>

#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "composition.h"
#include "instruments.h"
#include "machine/audio_timeline.h"
#include "machine/frame_clock.h"
#include "music/module_renderer.h"
#include "music_fixtures.h"
#include "support/test_support.h"
#include "xm_writer.h"

namespace tusk::soundtrack {
namespace {

using machine::kFramesPerTick;

const std::vector<uint8_t>& Built() {
  static const std::vector<uint8_t> kBytes = testing::ReadFile(testing::DefaultSoundtrackPath());
  return kBytes;
}

// The whole soundtrack rendered once, 48 kHz stereo.
const std::vector<int16_t>& Audio() {
  static const std::vector<int16_t> kAudio = [] {
    std::string error;
    auto renderer = music::ModuleRenderer::Open(Built(), error);
    EXPECT_NE(renderer, nullptr) << error;
    std::vector<int16_t> out(2 * 9000 * kFramesPerTick);
    if (renderer != nullptr) renderer->Render(out.data(), out.size() / 2);
    return out;
  }();
  return kAudio;
}

// RMS over the soundtrack's ticks [from, to).
double RmsTicks(double from, double to) {
  return testing::Rms(Audio(), static_cast<size_t>(from * kFramesPerTick), static_cast<size_t>(to * kFramesPerTick));
}
// The same in the show's ticks, counted from the clock reset.
double RmsShow(double from, double to) { return RmsTicks(from + kStartWaitTicks, to + kStartWaitTicks); }

int CueTick(const char* name) {
  for (const Cue& c : kCues) {
    if (std::string(c.name) == name) return c.tick;
  }
  ADD_FAILURE() << "no cue " << name;
  return 0;
}

TEST(DefaultSoundtrack, IsTheComposerOutputByteForByteOnEveryBuild) {
  ASSERT_FALSE(Built().empty()) << testing::DefaultSoundtrackPath();
  const std::vector<uint8_t> once = WriteXm(Compose().Build("tusk", MakeInstruments()));
  const std::vector<uint8_t> again = WriteXm(Compose().Build("tusk", MakeInstruments()));
  EXPECT_EQ(once, again);
  EXPECT_EQ(once, Built());
}

TEST(DefaultSoundtrack, IsAnXmModuleLongerThanTheShow) {
  std::string error;
  auto renderer = music::ModuleRenderer::Open(Built(), error);
  ASSERT_NE(renderer, nullptr) << error;
  EXPECT_EQ(renderer->Format(), "xm");
  // The show ends on the soundtrack's tick 8649 (173 s); the music goes on to 180 s.
  EXPECT_GT(renderer->DurationSeconds(), CueTick("after the show") / 50.0);
  EXPECT_NEAR(renderer->DurationSeconds(), 180.0, 0.5);
  const std::string header(Built().begin(), Built().begin() + 17);
  EXPECT_EQ(header, "Extended Module: ");
  EXPECT_EQ(Built()[58] | (Built()[59] << 8), 0x0104) << "version 1.04, as trackers write it";
}

TEST(DefaultSoundtrack, IsNeverSilentWhileTheShowRuns) {
  EXPECT_GT(RmsTicks(0, 8649), 2000.0);
  for (int t = 0; t + 50 <= 8649; t += 50) {
    EXPECT_GT(RmsTicks(t, t + 50), 100.0) << "second " << t / 50;
  }
  int peak = 0;
  for (const int16_t v : Audio()) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_LT(peak, 32767) << "no clipping";
}

TEST(DefaultSoundtrack, ChangesClearlyWhenTheFirmwareScreenAppears) {
  // Tick 3136 of the show: a second of near silence before, the power-on beep and the
  // chip music after.
  const double before = RmsShow(3136 - 50, 3136);
  const double after = RmsShow(3136, 3136 + 50);
  EXPECT_GT(after, 4.0 * before) << before << " then " << after;
  EXPECT_GT(RmsShow(3136, 3136 + 10), 4.0 * RmsShow(3136 - 10, 3136));
}

TEST(DefaultSoundtrack, LoudnessFollowsTheScenes) {
  // The still picture rests between the flicker before it and the white pulses after.
  EXPECT_LT(RmsTicks(CueTick("still") + 5, CueTick("white pulses") - 5),
            0.6 * RmsTicks(CueTick("rocket"), CueTick("alternating")));
  // Each pulse lands on its flash to white: louder there than where it starts.
  for (int pulse = 0; pulse < 10; ++pulse) {
    const double start = CueTick("white pulses") + 42.81 * pulse;
    EXPECT_GT(RmsTicks(start + 21, start + 28), 1.5 * RmsTicks(start, start + 7)) << "pulse " << pulse;
  }
  // Each band of the reveal breathes: loudest at its brightest, quiet between bands.
  for (int band = 0; band < 6; ++band) {
    const double start = CueTick("banded reveal") + 356.7 * band;
    const double middle = RmsTicks(start + 158, start + 198);
    EXPECT_GT(middle, 1.5 * RmsTicks(start, start + 20)) << "band " << band;
    EXPECT_GT(middle, 1.5 * RmsTicks(start + 336, start + 356)) << "band " << band;
  }
}

TEST(DefaultSoundtrack, EverySectionStartsAPatternOnItsCue) {
  openmpt::module module(Built().data(), Built().size());
  std::set<int> pattern_ticks;
  for (int32_t order = 0; order < module.get_num_orders(); ++order) {
    module.set_position_order_row(order, 0);
    pattern_ticks.insert(static_cast<int>(std::lround(module.get_position_seconds() * 50.0)));
  }
  for (const Cue& c : kCues) {
    if (std::string(c.name) == "end") continue;
    EXPECT_TRUE(pattern_ticks.count(c.tick) == 1) << c.name << " at tick " << c.tick;
  }
}

// The cues come from the scenes' own timings: retraces at 70.086 Hz, the clock's ticks
// at 50 Hz, the music started at retrace 0 and the clock reset at tick 25.
TEST(DefaultSoundtrack, CuesAreWhereTheScenesBegin) {
  uint64_t r = 0;
  auto tick = [&r] { return static_cast<int>(machine::TimelineFrameAtRetrace(r) / kFramesPerTick); };
  auto wait_until = [&](int t) {
    while (tick() < t) ++r;
  };
  auto retraces = [&](uint64_t n) { r += n; };
  std::vector<std::pair<const char*, int>> seen;
  wait_until(25);  // the start wait
  EXPECT_EQ(r, 36u);
  seen.push_back({"panorama fade", 0});
  retraces(1 + 256);  // black palette, fade in
  const int scroll = tick();
  seen.push_back({"panorama scroll", scroll});
  wait_until(scroll + 954);  // the scroll ends at offset 318
  const int duck = tick();
  seen.push_back({"duck", duck});
  wait_until(duck + 501);  // the last frame is read at -251, then shown
  retraces(1);
  seen.push_back({"rocket", tick()});
  retraces(1);  // its palette
  const int rocket = tick();
  wait_until(rocket + 571);
  retraces(1);
  seen.push_back({"alternating", tick()});
  retraces(321);
  seen.push_back({"still", tick()});
  retraces(200);
  seen.push_back({"white pulses", tick()});
  retraces(681);
  seen.push_back({"text mode, waiting", tick()});
  wait_until(3136 + kStartWaitTicks);
  seen.push_back({"firmware screen", tick()});
  const uint64_t boot = r;
  r = boot + 250;
  seen.push_back({"memory test", tick()});
  r = boot + 250 + 150 + 10;  // the first count
  seen.push_back({"memory count", tick()});
  r = boot + 250 + 150 + 160 + 150;
  seen.push_back({"configuration", tick()});
  r = boot + 1210;
  seen.push_back({"colour cycle", tick()});
  retraces(1480);
  seen.push_back({"banded reveal", tick()});
  retraces(3001);
  seen.push_back({"closing picture", tick()});
  retraces(1 + 2000);
  seen.push_back({"after the show", tick()});
  for (const auto& [name, at] : seen) EXPECT_NEAR(CueTick(name), at, 1) << name;
}

TEST(SoundtrackInstruments, EveryPitchedInstrumentPlaysInTune) {
  // One note at a time through libopenmpt; the period is read off the autocorrelation.
  // Some instruments carry a tone an octave below their note, which doubles the period:
  // the pitch counts modulo the octave.
  const std::vector<Instrument> instruments = MakeInstruments();
  const Inst pitched[] = {kPad,        kStab,      kBass,         kLead,  kBell, kPluck,
                          kChipSquare, kChipPulse, kChipTriangle, kFlute, kSub};
  for (const Inst ins : pitched) {
    for (const int midi : {57, 69}) {
      Score s;
      s.Section(64 * 6, 64);
      s.Note(0, kChPad1, midi, ins, 64);
      const std::vector<uint8_t> bytes = WriteXm(s.Build("pitch", instruments));
      std::string error;
      auto renderer = music::ModuleRenderer::Open(bytes, error);
      ASSERT_NE(renderer, nullptr) << error;
      std::vector<int16_t> stereo(2 * 30000);
      renderer->Render(stereo.data(), 30000);
      std::vector<double> x(30000);
      for (size_t i = 0; i < x.size(); ++i) x[i] = stereo[2 * i] + stereo[2 * i + 1];
      const size_t from = 9000, n = 8192;
      auto ac = [&](size_t lag) {
        double a = 0.0;
        for (size_t i = 0; i < n; ++i) a += x[from + i] * x[from + i + lag];
        return a;
      };
      const double e0 = ac(0);
      size_t lag = 20;
      while (lag < 2000 && !(ac(lag) > 0.8 * e0 && ac(lag) >= ac(lag - 1) && ac(lag) >= ac(lag + 1))) ++lag;
      const double y0 = ac(lag - 1), y1 = ac(lag), y2 = ac(lag + 1);
      const double hz = 48000.0 / (static_cast<double>(lag) + 0.5 * (y0 - y2) / (y0 - 2.0 * y1 + y2));
      const double want = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
      double cents = 1200.0 * std::log2(hz / want);
      cents -= 1200.0 * std::round(cents / 1200.0);
      EXPECT_NEAR(cents, 0.0, 8.0) << instruments[ins - 1].name << " at " << midi << ": " << hz << " Hz";
    }
  }
}

}  // namespace
}  // namespace tusk::soundtrack
