#pragma once
// The soundtrack as a list of rows on the show's timeline. The tempo stays at 125 BPM,
// so a tracker tick is 20 ms, exactly one tick of the show's music clock; each row
// lasts a whole number of ticks (its speed), and every section is laid out to start
// on the tick where its scene starts.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "xm_writer.h"

namespace tusk::soundtrack {

enum Channel : uint8_t {
  kChBass,
  kChLead,
  kChEcho,
  kChPad1,
  kChPad2,
  kChPad3,
  kChArp,
  kChKick,
  kChSnare,
  kChHat,
  kChFx,
  kChControl,  // speed changes only
  kChannelCount
};

// Where the ticks beyond whole rows of the nominal speed go.
enum class Spread { End, Even };

struct Row {
  uint8_t speed = 6;
  std::array<Cell, kChannelCount> cells{};
};

// A chord: its root (MIDI) and its tones as semitones above the root.
struct Chord {
  int root = 57;
  std::vector<int> tones;
};
// "Am", "F", "C7", "Dm7", "Fmaj7", "Esus4", "G/B" (a bass note after the slash).
Chord ParseChord(const std::string& name);
// The bass note of a chord name, in octave 2 (MIDI 36..47).
int ChordBass(const std::string& name);
// Three chord tones, each placed as near as it goes to `centre`, sorted.
std::array<int, 3> Voicing(const Chord& chord, int centre);

class Score {
 public:
  // Appends `rows` rows lasting `ticks` ticks in all (rows of ticks / rows, the rest
  // spread as asked); returns the first row's index.
  int Section(int ticks, int rows, Spread spread = Spread::End);
  int Rows() const { return static_cast<int>(rows_.size()); }
  int TotalTicks() const;
  // Tick of the start of `row` from the start of the song.
  int TickOf(int row) const;

  Cell& At(int row, Channel ch) { return rows_.at(static_cast<size_t>(row)).cells[ch]; }
  void Note(int row, Channel ch, int midi, uint8_t instrument, int volume = -1);
  void Off(int row, Channel ch);
  void Volume(int row, Channel ch, int volume);
  void Effect(int row, Channel ch, uint8_t effect, uint8_t param);

  // A melody: tokens "NOTE:rows" (C5, F#4, Bb3) or "-:rows" for a rest, separated by
  // blanks; bars ("|") are ignored. A rest ends the note before it. Returns the row
  // after the last token.
  int Melody(int row, Channel ch, uint8_t instrument, const std::string& text, int volume = -1);

  // Patterns: a new one at every section start and every 64 rows; the control channel
  // carries every change of speed.
  Module Build(const std::string& name, std::vector<Instrument> instruments) const;

 private:
  std::vector<Row> rows_;
  std::vector<int> section_starts_;
};

int ParseNote(const std::string& text);

}  // namespace tusk::soundtrack
