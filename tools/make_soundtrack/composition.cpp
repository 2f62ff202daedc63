#include "composition.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "instruments.h"

namespace tusk::soundtrack {

namespace {

constexpr int kBar = 16;  // rows in a bar of 4/4, a row a sixteenth

int CueTick(const char* name) {
  for (const Cue& c : kCues) {
    if (std::string(c.name) == name) return c.tick;
  }
  throw std::runtime_error(std::string("no cue ") + name);
}

int Span(const char* from, const char* to) { return CueTick(to) - CueTick(from); }

// A stretch of rows with its end, so that nothing spills into the next section.
struct Part {
  int row;
  int end;
};

Part Section(Score& s, int ticks, int rows, Spread spread = Spread::End) {
  const int first = s.Section(ticks, rows, spread);
  return {first, first + rows};
}

// Percussion from a pattern of one bar: 'x' a hit, 'X' an accent, 'g' a ghost note.
void Drums(Score& s, Part p, int from, int bars, Channel ch, uint8_t ins, const std::string& pattern, int volume,
           int note = kDrumNote) {
  const int width = static_cast<int>(pattern.size());
  for (int b = 0; b < bars; ++b) {
    for (int k = 0; k < width; ++k) {
      const int row = p.row + from + b * width + k;
      if (row >= p.end) return;
      const char c = pattern[static_cast<size_t>(k)];
      if (c == 'x') s.Note(row, ch, note, ins, volume);
      if (c == 'X') s.Note(row, ch, note, ins, std::min(64, volume + 14));
      if (c == 'g') s.Note(row, ch, note, ins, volume / 2);
    }
  }
}

// A bass line: one chord a bar, a pattern of one bar: 'R' the root, 'O' its octave,
// '5' its fifth, '-' silence.
void Bass(Score& s, Part p, int from, const std::vector<std::string>& chords, const std::string& pattern, uint8_t ins,
          int volume, int octave_shift = 0) {
  const int width = static_cast<int>(pattern.size());
  for (size_t b = 0; b < chords.size(); ++b) {
    const int root = ChordBass(chords[b]) + 12 * octave_shift;
    const Chord chord = ParseChord(chords[b]);
    const int fifth = chord.root % 12 + 7 + (root / 12) * 12;
    for (int k = 0; k < width; ++k) {
      const int row = p.row + from + static_cast<int>(b) * width + k;
      if (row >= p.end) return;
      switch (pattern[static_cast<size_t>(k)]) {
        case 'R': s.Note(row, kChBass, root, ins, volume); break;
        case 'O': s.Note(row, kChBass, root + 12, ins, volume); break;
        case '5': s.Note(row, kChBass, fifth > root + 9 ? fifth - 12 : fifth, ins, volume); break;
        case '-': s.Off(row, kChBass); break;
        default: break;
      }
    }
  }
}

// Held chords on the three pad channels, `rows` rows each.
void Pads(Score& s, Part p, int from, const std::vector<std::string>& chords, int rows, uint8_t ins, int volume,
          int centre = 64) {
  const Channel channels[3] = {kChPad1, kChPad2, kChPad3};
  for (size_t b = 0; b < chords.size(); ++b) {
    const int row = p.row + from + static_cast<int>(b) * rows;
    if (row >= p.end) return;
    const auto notes = Voicing(ParseChord(chords[b]), centre);
    for (int k = 0; k < 3; ++k) s.Note(row, channels[k], notes[static_cast<size_t>(k)], ins, volume);
  }
}

void PadsOff(Score& s, int row) {
  for (const Channel ch : {kChPad1, kChPad2, kChPad3}) s.Off(row, ch);
}

void PadsVolume(Score& s, int row, int volume) {
  for (const Channel ch : {kChPad1, kChPad2, kChPad3}) s.Volume(row, ch, volume);
}

// Broken chords, a note every `step` rows, rising through the chord over two octaves
// and falling back: the colours of the chord in motion.
void Arpeggio(Score& s, Part p, int from, const std::vector<std::string>& chords, int rows_per_chord, int step,
              uint8_t ins, int volume, int base = 60) {
  static const int kOrder[] = {0, 1, 2, 3, 4, 5, 4, 3, 2, 1};
  for (size_t b = 0; b < chords.size(); ++b) {
    const Chord chord = ParseChord(chords[b]);
    std::vector<int> tones;
    for (int octave = 0; octave < 2; ++octave) {
      for (size_t t = 0; t < 3; ++t) {
        int n = chord.root + chord.tones[t] + 12 * octave;
        while (n < base) n += 12;
        tones.push_back(n);
      }
    }
    std::sort(tones.begin(), tones.end());
    for (int k = 0; k < rows_per_chord / step; ++k) {
      const int row = p.row + from + static_cast<int>(b) * rows_per_chord + k * step;
      if (row >= p.end) return;
      const int accent = k % 4 == 0 ? 6 : 0;
      s.Note(row, kChArp, tones[static_cast<size_t>(kOrder[k % 10])], ins, volume + accent);
    }
  }
}

// The melody again, `delay` rows later and softer, on the echo channel.
void Echo(Score& s, int from, int to, int delay, int volume, Channel source = kChLead) {
  for (int row = from; row < to && row + delay < s.Rows(); ++row) {
    const Cell c = s.At(row, source);
    if (c.note == 0) continue;
    Cell& e = s.At(row + delay, kChEcho);
    if (e.note != 0 && c.note == kNoteOff) continue;
    e.note = c.note;
    e.instrument = c.instrument;
    if (c.note != kNoteOff) e.volume = static_cast<uint8_t>(0x10 + volume);
  }
}

void AllOff(Score& s, int row) {
  for (const Channel ch : {kChBass, kChLead, kChEcho, kChPad1, kChPad2, kChPad3, kChArp}) s.Off(row, ch);
}

// --- The main theme, in A minor over Am F C G | Am F C E, eight bars.
const char* k_main_theme =
    "A4:2 C5:2 E5:4 D5:2 C5:2 D5:2 E5:2 | F5:6 E5:2 D5:4 C5:4 | E5:2 G5:2 C6:4 B5:2 G5:2 E5:4 | "
    "D5:4 B4:2 G4:2 D5:8 | A4:2 C5:2 E5:4 A5:4 G5:2 E5:2 | F5:4 E5:2 F5:2 A5:4 G5:4 | "
    "E5:4 C5:2 E5:2 G5:4 F5:2 D5:2 | E5:6 G#5:2 B5:4 G#5:3 -:1";

void Intro(Score& s) {
  // The panorama fades in from black: a chord swells out of nothing, bells answer.
  const Part p = Section(s, Span("panorama fade", "panorama scroll"), 34);
  Pads(s, p, 0, {"Am7"}, 34, kPad, 10, 62);
  for (int r = 2; r < 34; r += 2) PadsVolume(s, p.row + r, 10 + r);
  s.Note(p.row, kChBass, 33, kSub, 16);
  for (int r = 4; r < 34; r += 4) s.Volume(p.row + r, kChBass, 16 + r / 2);
  s.Melody(p.row + 8, kChArp, kBell, "E5:6 A5:6 B5:6 C6:8", 22);
  Echo(s, p.row, p.end, 3, 10, kChArp);
  s.Note(p.row + 26, kChFx, kDrumNote, kRiser, 30);
}

void Scroll(Score& s) {
  // The view slides across the landscape: the groove builds, the theme enters.
  const Part p = Section(s, Span("panorama scroll", "duck"), 159);
  const std::vector<std::string> chords = {"Am", "F", "Am", "F", "C", "G", "Am", "F", "C", "E"};
  Pads(s, p, 0, chords, kBar, kPad, 34);
  Bass(s, p, 0, {"Am", "F"}, "R.....R...R.R...", kBass, 44);
  Bass(s, p, 2 * kBar, {"Am", "F", "C", "G", "Am", "F", "C", "E"}, "R.....R...R.R.O.", kBass, 50);
  s.Off(p.end - 1, kChBass);
  Arpeggio(s, p, 0, chords, kBar, 2, kPluck, 18);
  Drums(s, p, 0, 10, kChHat, kHatClosed, "..x...x...x...x.", 34);
  Drums(s, p, kBar, 9, kChKick, kKick, "x.....x.x.......", 52);
  Drums(s, p, 2 * kBar, 8, kChSnare, kSnare, "....x.......x...", 40);
  Drums(s, p, 2 * kBar, 8, kChHat, kHatClosed, "x.xgx.xgx.xgx.xg", 30);
  s.Note(p.row + 2 * kBar, kChFx, kDrumNote, kCrash, 40);
  s.Melody(p.row + 2 * kBar, kChLead, kLead, k_main_theme, 44);
  Echo(s, p.row, p.end, 3, 16);
  PadsOff(s, p.end - 1);
}

void Duck(Score& s) {
  // The duck tumbles by: C major, a bouncing bass and a plucked tune.
  const Part p = Section(s, Span("duck", "rocket"), 83);
  const std::vector<std::string> chords = {"C", "Am", "F", "G", "C"};
  Pads(s, p, 0, chords, kBar, kPad, 24, 66);
  Bass(s, p, 0, chords, "R-..5-..R-..5-..", kBass, 52);
  Drums(s, p, 0, 5, kChKick, kKick, "x.......x.....x.", 50);
  Drums(s, p, 0, 5, kChSnare, kSnare, "....x.......x...", 36);
  Drums(s, p, 0, 5, kChHat, kHatClosed, "..x...x...x...xx", 30);
  s.Note(p.row, kChFx, kDrumNote, kCrash, 30);
  s.Melody(p.row, kChLead, kPluck,
           "C5:2 -:1 C5:1 E5:2 G5:2 E5:2 C5:2 G4:4 | A4:2 -:1 A4:1 C5:2 E5:2 D5:2 C5:2 A4:4 | "
           "F4:2 A4:2 C5:2 F5:2 E5:2 D5:2 C5:2 A4:2 | B4:2 D5:2 G5:2 F5:2 E5:1 E5:1 -:2 D5:4 | "
           "E5:1 E5:1 -:2 E5:1 E5:1 -:2 C5:4 G5:2 C6:2",
           60);
  Echo(s, p.row, p.end, 3, 24);
  Arpeggio(s, p, 0, chords, kBar, 4, kBell, 14, 72);
  // Three rows to the rocket: a tom fill.
  for (int k = 0; k < 3; ++k) s.Note(p.row + 80 + k, kChKick, 55 - 3 * k, kTom, 48);
  AllOff(s, p.row + 80);
}

void Rocket(Score& s) {
  // The rocket: D minor, driving, the lead climbing.
  const Part p = Section(s, Span("rocket", "alternating"), 95);
  const std::vector<std::string> chords = {"Dm", "Bb", "C", "A", "Dm", "Bb"};
  s.Note(p.row, kChFx, kDrumNote, kCrash, 44);
  Pads(s, p, 0, chords, kBar, kPad, 30);
  Bass(s, p, 0, chords, "R.R.O.R.R.R.O.R.", kBass, 52);
  Drums(s, p, 0, 6, kChKick, kKick, "x...x...x...x...", 56);
  Drums(s, p, 0, 6, kChSnare, kSnare, "....x.......x..g", 42);
  Drums(s, p, 0, 6, kChHat, kHatClosed, "xgxgxgxgxgxgxgxg", 32);
  Arpeggio(s, p, 0, chords, kBar, 1, kPluck, 14, 62);
  s.Melody(p.row, kChLead, kLead,
           "D5:4 A5:4 F5:2 E5:2 D5:2 E5:2 | F5:4 D5:4 Bb4:4 D5:4 | E5:4 G5:4 C6:4 G5:4 | "
           "A5:6 G5:2 E5:4 C#5:4 | D5:2 F5:2 A5:2 D6:2 A5:2 F5:2 D5:2 F5:2 | Bb5:4 A5:4 G5:4 E5:2 -:1",
           48);
  Echo(s, p.row, p.end, 3, 18);
  AllOff(s, p.end - 1);
}

void Alternating(Score& s) {
  // Two pictures flicker against each other: two chords alternate every 60 ms.
  const Part p = Section(s, Span("alternating", "still"), 76);
  const Channel channels[3] = {kChPad1, kChPad2, kChPad3};
  for (int r = 0; r < 76; ++r) {
    const bool second_half = r >= 38;
    const char* chord = (r % 2 == 0) ? (second_half ? "F" : "Am") : (second_half ? "C" : "Em");
    const auto notes = Voicing(ParseChord(chord), r % 2 == 0 ? 69 : 64);
    for (int k = 0; k < 3; ++k)
      s.Note(p.row + r, channels[k], notes[static_cast<size_t>(k)], kStab, 26 + (r % 8 == 0 ? 8 : 0));
  }
  // Half-speed rows: a beat is eight of them.
  for (int r = 0; r < 76; r += 8) s.Note(p.row + r, kChKick, kDrumNote, kKick, 54);
  for (int r = 8; r < 76; r += 16) s.Note(p.row + r, kChSnare, kDrumNote, kSnare, 40);
  for (int r = 0; r < 76; r += 2) s.Note(p.row + r, kChHat, kDrumNote, kHatClosed, r % 4 == 0 ? 30 : 18);
  for (int r = 0; r < 76; r += 4) s.Note(p.row + r, kChBass, r < 38 ? 45 : 41, kBass, 50);
  // A snare roll into the stillness.
  for (int r = 64; r < 76; ++r) s.Note(p.row + r, kChSnare, kDrumNote, kSnare, 20 + (r - 64) * 3);
  AllOff(s, p.end - 1);
}

void Still(Score& s) {
  // A still picture: the beat stops, a chord rests, bells ring in the space.
  const Part p = Section(s, Span("still", "white pulses"), 23);
  Pads(s, p, 0, {"Cmaj7"}, 23, kPad, 20);
  s.Note(p.row, kChBass, 36, kSub, 18);
  s.Melody(p.row, kChArp, kBell, "E5:6 G5:6 B5:6 C6:5", 30);
  Echo(s, p.row, p.end, 3, 14, kChArp);
}

void WhitePulses(Score& s) {
  // Ten pulses to white: each swells to its flash, where it lands with a hit.
  const Part p = Section(s, 428, 60, Spread::Even);
  const char* chords[10] = {"Am", "Am", "F", "F", "C", "C", "G", "G", "E", "E"};
  const int swell[6] = {14, 26, 42, 60, 38, 22};
  const Channel channels[3] = {kChPad1, kChPad2, kChPad3};
  for (int pulse = 0; pulse < 10; ++pulse) {
    const int row = p.row + 6 * pulse;
    const auto notes = Voicing(ParseChord(chords[pulse]), 64);
    for (int k = 0; k < 3; ++k) s.Note(row, channels[k], notes[static_cast<size_t>(k)], kStab, swell[0]);
    for (int r = 1; r < 6; ++r) PadsVolume(s, row + r, swell[r]);
    s.Note(row, kChFx, kDrumNote, kRiser, 26 + 2 * pulse);
    s.Note(row + 3, kChKick, kDrumNote, kKick, 60);
    s.Note(row + 3, kChHat, kDrumNote, kCrash, 30 + pulse);
    s.Note(row + 3, kChBass, ChordBass(chords[pulse]), kBass, 54);
    s.Off(row + 5, kChBass);
    if (pulse >= 8) s.Note(row + 3, kChLead, pulse == 8 ? 83 : 80, kLead, 40);
    if (pulse >= 8) s.Off(row + 5, kChLead);
  }
  // The last fade to black: a low E dies away.
  const Part fade = Section(s, Span("white pulses", "text mode, waiting") - 428, 8, Spread::Even);
  Pads(s, fade, 0, {"E"}, 8, kStab, 34, 60);
  s.Note(fade.row, kChBass, 28, kSub, 50);
  for (int r = 1; r < 8; ++r) {
    PadsVolume(s, fade.row + r, 34 - r * 4);
    s.Volume(fade.row + r, kChBass, 50 - r * 6);
  }
}

void DarkWait(Score& s) {
  // Text mode, black: the display clicks over, the machine thinks.
  const Part p = Section(s, Span("text mode, waiting", "firmware screen"), 11);
  AllOff(s, p.row);
  s.Note(p.row, kChFx, kDrumNote, kThunk, 50);
  for (const int r : {3, 5, 6, 9}) s.Note(p.row + r, kChHat, 72 - r, kChipNoise, 8);
}

void Firmware(Score& s) {
  // The firmware screen: the power-on beep, then chip music, square waves and noise.
  const Part boot = Section(s, Span("firmware screen", "memory test"), 29);
  s.Note(boot.row, kChFx, 83, kChipSquare, 52);
  s.Off(boot.row + 3, kChFx);
  Bass(s, boot, 4, {"Em", "Em"}, "R.R.O.R.R.R.O.R.", kChipTriangle, 44);
  Drums(s, boot, 4, 2, kChHat, kChipNoise, "x.x.x.x.x.x.x.x.", 18, 84);
  Drums(s, boot, 4, 2, kChKick, kChipNoise, "x.......x.......", 40, 48);
  for (int r = 12; r < 29; ++r) {
    if (r == 12) s.Note(boot.row + r, kChArp, 64, kChipPulse, 30);
    s.Effect(boot.row + r, kChArp, 0x00, 0x37);  // arpeggio: minor chord
  }

  const Part cpu = Section(s, Span("memory test", "memory count"), 19);
  Bass(s, cpu, 0, {"Em", "C", "D"}, "R.R.O.R.", kChipTriangle, 44);
  Drums(s, cpu, 0, 3, kChHat, kChipNoise, "x.x.x.x.", 18, 84);
  Drums(s, cpu, 0, 3, kChKick, kChipNoise, "x...x...", 40, 48);
  s.Note(cpu.row, kChArp, 64, kChipPulse, 26);
  s.Note(cpu.row + 8, kChArp, 60, kChipPulse, 26);
  s.Note(cpu.row + 16, kChArp, 62, kChipPulse, 26);
  for (int r = 0; r < 19; ++r) s.Effect(cpu.row + r, kChArp, 0x00, r < 8 ? 0x37 : 0x47);
  s.Melody(cpu.row, kChLead, kChipSquare, "E5:2 G5:2 B5:2 E6:2 C6:2 G5:2 E5:2 G5:2 A5:2 F#5:1", 34);

  // One blip for every count of the memory test, climbing.
  const Part count = Section(s, Span("memory count", "memory ok"), 16, Spread::Even);
  s.Off(count.row, kChLead);
  s.Off(count.row, kChArp);
  for (int k = 0; k < 16; ++k) {
    s.Note(count.row + k, kChLead, 76 + k, kChipSquare, 40);
    s.Effect(count.row + k, kChLead, 0x0E, 0xC3);  // cut after 3 ticks
    s.Note(count.row + k, kChBass, k % 2 == 0 ? 40 : 52, kChipTriangle, 44);
    s.Note(count.row + k, kChHat, 84, kChipNoise, 14 + k);
  }

  // Memory OK: a chord of triumph, then the drum roll to the configuration screen.
  const Part ok = Section(s, Span("memory ok", "configuration"), 16);
  s.Melody(ok.row, kChLead, kChipSquare, "B5:2 E6:6 -:8", 40);
  s.Note(ok.row, kChArp, 64, kChipPulse, 30);
  s.Note(ok.row + 8, kChArp, 59, kChipPulse, 30);
  for (int r = 0; r < 16; ++r) s.Effect(ok.row + r, kChArp, 0x00, 0x47);
  s.Note(ok.row, kChBass, 40, kChipTriangle, 48);
  s.Note(ok.row + 8, kChBass, 47, kChipTriangle, 48);
  for (int r = 8; r < 16; ++r) s.Note(ok.row + r, kChHat, 60 + 2 * r, kChipNoise, 12 + 3 * (r - 8));

  // The configuration screen and its jokes: a cheeky tune.
  const Part config = Section(s, Span("configuration", "colour cycle"), 59);
  const std::vector<std::string> chords = {"E", "C#m", "A", "B"};
  Bass(s, config, 0, chords, "R.O.R.O.R.O.R.O.", kChipTriangle, 46);
  Drums(s, config, 0, 4, kChKick, kChipNoise, "x.....x...x.....", 44, 48);
  Drums(s, config, 0, 4, kChSnare, kChipNoise, "....x.......x...", 34, 62);
  Drums(s, config, 0, 4, kChHat, kChipNoise, "x.x.x.x.x.x.x.x.", 14, 86);
  for (size_t b = 0; b < chords.size(); ++b) {
    const int row = config.row + static_cast<int>(b) * kBar;
    s.Note(row, kChArp, ParseChord(chords[b]).root + 12, kChipPulse, 18);
    for (int r = 0; r < kBar && row + r < config.end; ++r) {
      s.Effect(row + r, kChArp, 0x00, chords[b] == "C#m" ? 0x37 : 0x47);
    }
  }
  s.Melody(config.row, kChLead, kChipSquare,
           "E5:2 G#5:2 B5:2 G#5:2 E5:2 B4:2 E5:4 | C#5:2 E5:2 G#5:2 E5:2 C#5:2 G#4:2 C#5:4 | "
           "A4:2 C#5:2 E5:2 A5:2 G#5:2 F#5:2 E5:2 C#5:2 | D#5:2 F#5:2 B5:2 -:1 E6:3 -:1",
           40);
  AllOff(s, config.end - 1);
  s.Off(config.end - 1, kChFx);
}

void ColourCycle(Score& s) {
  // Flowing colours: chords turning, a plucked arpeggio that never rests; the flute
  // comes in with the sliding sprite and leaves with it.
  const Part p = Section(s, Span("colour cycle", "banded reveal"), 176);
  const std::vector<std::string> chords = {"Fmaj7", "G", "Em7", "Am", "Fmaj7", "G", "Em7", "Am", "Dm7", "E", "Am"};
  s.Note(p.row, kChFx, kDrumNote, kCrash, 34);
  Pads(s, p, 0, chords, kBar, kPad, 30);
  Arpeggio(s, p, 0, chords, kBar, 1, kPluck, 20, 60);
  Bass(s, p, 0, chords, "R.....R...R.....", kBass, 48);
  Drums(s, p, 0, 11, kChHat, kHatClosed, "x.x.x.x.x.x.x.x.", 24);
  Drums(s, p, 0, 11, kChKick, kKick, "x.......x.x.....", 48);
  Drums(s, p, 2 * kBar, 8, kChSnare, kSnare, "....x.......x...", 34);
  // The sprite slides in around row 48.
  s.Melody(p.row + 3 * kBar, kChLead, kFlute,
           "E5:6 D5:2 C5:4 B4:4 | A4:4 C5:4 E5:4 F5:4 | G5:6 F5:2 E5:4 D5:4 | E5:8 B4:4 D5:4 | "
           "C5:6 B4:2 A4:8 | F5:4 E5:4 D5:4 C5:4 | B4:8 G#4:4 -:4",
           46);
  Echo(s, p.row, p.end, 4, 16);
  for (int r = 10 * kBar; r < 11 * kBar; r += 2) PadsVolume(s, p.row + r, 30 - (r - 10 * kBar) * 3 / 2);
  AllOff(s, p.end - 1);
}

void BandedReveal(Score& s) {
  // Six bands, each fading in from black and out again: six breaths, each a phrase.
  const int bounds[7] = {5080, 5438, 5794, 6151, 6508, 6864, 7221};
  const char* chords[6][3] = {{"Am", "Fmaj7", "G"},    {"C", "G/B", "Am"},     {"Dm7", "Am", "G"},
                              {"Fmaj7", "C/E", "Dm7"}, {"Am", "Em7", "Fmaj7"}, {"Dm7", "Esus4", "E"}};
  const char* tunes[6] = {
      "E5:8 C5:4 A4:4 | A4:8 C5:4 E5:4 | D5:12 -:4", "E5:8 G5:4 E5:4 | D5:8 B4:8 | C5:12 -:4",
      "F5:8 E5:4 D5:4 | E5:8 C5:8 | B4:12 -:4",      "A5:8 G5:4 F5:4 | G5:8 E5:8 | F5:8 D5:4 -:4",
      "C6:8 B5:4 A5:4 | G5:8 E5:8 | A5:12 -:4",      "F5:8 E5:4 D5:4 | E5:8 A5:8 | G#5:12 -:4",
  };
  if (bounds[0] != CueTick("banded reveal") || bounds[6] != CueTick("closing picture")) {
    throw std::runtime_error("band bounds off the cues");
  }
  for (int band = 0; band < 6; ++band) {
    const Part p = Section(s, bounds[band + 1] - bounds[band], 3 * kBar, Spread::Even);
    const std::vector<std::string> bars(chords[band], chords[band] + 3);
    // Loudness follows the band: up over the fade-in, down over the fade-out.
    auto level = [](int r) { return r < 24 ? 8 + r * 2 : 8 + (47 - r) * 2; };
    Pads(s, p, 0, bars, kBar, kPad, level(0) * 3 / 4, 62);
    for (int r = 2; r < 48; r += 2) PadsVolume(s, p.row + r, level(r) * 3 / 4);
    s.Melody(p.row, kChLead, kFlute, tunes[band], level(0));
    for (int r = 1; r < 48; ++r) {
      if (s.At(p.row + r, kChLead).note == 0 || s.At(p.row + r, kChLead).note == kNoteOff) {
        s.Volume(p.row + r, kChLead, level(r));
      } else {
        s.At(p.row + r, kChLead).volume = static_cast<uint8_t>(0x10 + level(r));
      }
    }
    // Bells on the beats and a deep drone under all of it, so no breath is empty.
    for (int bar = 0; bar < 3; ++bar) {
      const Chord c = ParseChord(bars[static_cast<size_t>(bar)]);
      for (int beat = 0; beat < 4; ++beat) {
        const int r = bar * kBar + beat * 4;
        const int tone = c.root + 24 + c.tones[static_cast<size_t>((beat * 2) % 3)];
        s.Note(p.row + r, kChArp, tone, kBell, level(r) / 2 + 4);
      }
      s.Note(p.row + bar * kBar, kChBass, ChordBass(bars[static_cast<size_t>(bar)]), kSub, 30);
    }
    if (band >= 2) Drums(s, p, 0, 3, kChHat, kHatClosed, "..x...x...x...x.", 12);
    if (band >= 3) Drums(s, p, 0, 3, kChKick, kKick, "x.........x.....", 30);
  }
}

void Closing(Score& s) {
  // The closing picture: the theme once more, everything playing, and a last cadence.
  const Part p = Section(s, Span("closing picture", "after the show"), 238);
  const std::vector<std::string> chords = {"Am", "F", "Am", "F", "C", "G",  "Am", "F",
                                           "C",  "E", "F",  "G", "E", "Am", "Am"};
  s.Note(p.row, kChFx, kDrumNote, kCrash, 48);
  s.Note(p.row + 2 * kBar, kChFx, kDrumNote, kCrash, 40);
  Pads(s, p, 0, chords, kBar, kPad, 34);
  Bass(s, p, 0, std::vector<std::string>(chords.begin(), chords.begin() + 13), "R.R...R.R.R...O.", kBass, 52);
  Arpeggio(s, p, 0, std::vector<std::string>(chords.begin(), chords.begin() + 13), kBar, 2, kPluck, 18);
  Drums(s, p, 0, 13, kChKick, kKick, "x.....x.x...x...", 54);
  Drums(s, p, 0, 13, kChSnare, kSnare, "....x.......x...", 42);
  Drums(s, p, 0, 13, kChHat, kHatClosed, "x.xgx.xgx.xgx.xg", 30);
  s.Melody(p.row + 2 * kBar, kChLead, kLead, k_main_theme, 48);
  s.Melody(p.row + 10 * kBar, kChLead, kLead, "A5:8 C6:8 | B5:8 D6:8 | B5:8 G#5:8 | A5:30", 48);
  Echo(s, p.row, p.end, 3, 18);
  // The last chord: a crash, and everything held to the end of the picture.
  const int last = p.row + 13 * kBar;
  s.Note(last, kChFx, kDrumNote, kCrash, 50);
  s.Note(last, kChKick, kDrumNote, kKick, 60);
  s.Note(last, kChBass, 33, kBass, 54);
  s.Note(last, kChArp, 81, kBell, 36);
  s.Note(last + 8, kChSnare, 76, kBell, 26);
}

void Outro(Score& s) {
  // After the show: the last chord rings and fades.
  const Part p = Section(s, Span("after the show", "end"), 58);
  s.Note(p.row, kChArp, 76, kBell, 24);
  s.Note(p.row + 12, kChArp, 69, kBell, 18);
  for (int r = 2; r < 58; r += 2) {
    const int v = std::max(0, 34 - r * 34 / 56);
    PadsVolume(s, p.row + r, v);
    s.Volume(p.row + r, kChLead, std::max(0, 48 - r));
    s.Volume(p.row + r, kChBass, std::max(0, 54 - r));
  }
  AllOff(s, p.end - 1);
}

}  // namespace

Score Compose() {
  Score s;
  Intro(s);
  Scroll(s);
  Duck(s);
  Rocket(s);
  Alternating(s);
  Still(s);
  WhitePulses(s);
  DarkWait(s);
  Firmware(s);
  ColourCycle(s);
  BandedReveal(s);
  Closing(s);
  Outro(s);
  if (s.TotalTicks() != CueTick("end")) throw std::runtime_error("the soundtrack does not end on its last cue");
  return s;
}

}  // namespace tusk::soundtrack
