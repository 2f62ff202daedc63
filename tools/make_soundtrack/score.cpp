/*
 * Turns note and chord names into MIDI numbers, lays out the soundtrack as rows whose speeds add
 * up to each section's ticks, writes notes and effects into cells, and packs the rows into XM
 * patterns. Section must append rows before Note, Off, Volume, Effect or Melody touch them, since
 * At reaches rows through vector::at and throws past the end. Build reads the recorded section
 * starts to cut patterns and adds a speed command on the control channel wherever a row's speed
 * changes.
 */
#include "score.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace tusk::soundtrack {

namespace {

int PitchClass(char letter) {
  switch (letter) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: throw std::runtime_error(std::string("not a note letter: ") + letter);
  }
}

// Reads a letter and an optional accidental from `s` at `i`; gives the pitch class.
int ReadPitch(const std::string& s, size_t& i) {
  int pc = PitchClass(s.at(i++));
  if (i < s.size() && s[i] == '#') {
    ++pc;
    ++i;
  } else if (i < s.size() && s[i] == 'b') {
    --pc;
    ++i;
  }
  // Adding 12 before the modulo wraps accidentals across C: "Cb" gives 11 and "B#" gives 0.
  return (pc + 12) % 12;
}

}  // namespace

int ParseNote(const std::string& text) {
  size_t i = 0;
  const int pc = ReadPitch(text, i);
  const int octave = std::atoi(text.c_str() + i);
  // Octave 4 holds middle C: "C4" gives 12 * 5 + 0 = 60 and "A4" gives 69. With no digits, atoi
  // gives octave 0.
  return 12 * (octave + 1) + pc;
}

Chord ParseChord(const std::string& name) {
  size_t i = 0;
  Chord c;
  // The root always lands in MIDI 48..59, whatever octave the name implies.
  c.root = 48 + ReadPitch(name, i);
  // The quality is whatever sits between the pitch and any slash, so "G/B" yields "" (major) and
  // "Dm7" yields "m7".
  const std::string rest = name.substr(i, name.find('/') == std::string::npos ? std::string::npos : name.find('/') - i);
  if (rest == "") c.tones = {0, 4, 7};
  else if (rest == "m") c.tones = {0, 3, 7};
  else if (rest == "7") c.tones = {0, 4, 10, 7};
  else if (rest == "m7") c.tones = {0, 3, 10, 7};
  else if (rest == "maj7") c.tones = {0, 4, 11, 7};
  else if (rest == "sus4") c.tones = {0, 5, 7};
  else if (rest == "add9") c.tones = {0, 4, 14, 7};
  else if (rest == "m9") c.tones = {0, 3, 14, 10};
  else throw std::runtime_error("unknown chord: " + name);
  return c;
}

int ChordBass(const std::string& name) {
  const size_t slash = name.find('/');
  size_t i = 0;
  // With a slash, the bass is the pitch after it: "G/B" gives 36 + 11 = 47.
  const int pc = slash == std::string::npos ? ReadPitch(name, i) : (i = slash + 1, ReadPitch(name, i));
  return 36 + pc;
}

std::array<int, 3> Voicing(const Chord& chord, int centre) {
  std::array<int, 3> notes{};
  // The third and the colour tone (seventh or ninth) matter most; the root is the bass's.
  const std::vector<int> pick = chord.tones.size() > 3
                                    ? std::vector<int>{chord.tones[1], chord.tones[2], chord.tones[3]}
                                    : std::vector<int>{chord.tones[0], chord.tones[1], chord.tones[2]};
  // Each tone is moved by octaves into centre - 6 .. centre + 5. For centre 60 and Am (root 57,
  // tones 0 3 7), this gives 57, 60 and 64.
  for (size_t k = 0; k < 3; ++k) {
    int n = chord.root + pick[k];
    while (n < centre - 6) n += 12;
    while (n > centre + 5) n -= 12;
    notes[k] = n;
  }
  std::sort(notes.begin(), notes.end());
  return notes;
}

int Score::Section(int ticks, int rows, Spread spread) {
  if (rows <= 0 || ticks < rows) throw std::runtime_error("a section needs at least a tick a row");
  const int first = Rows();
  section_starts_.push_back(first);
  // For 32 ticks over 5 rows, base is 6 and extra is 2. End gives 6 6 6 7 7. Even gives 6 6 7 6 7,
  // because each row takes the step in (r + 1) * extra / rows. Either way the speeds sum to ticks.
  const int base = ticks / rows;
  const int extra = ticks % rows;
  for (int r = 0; r < rows; ++r) {
    Row row;
    int speed = base;
    if (spread == Spread::End) {
      if (r >= rows - extra) ++speed;
    } else {
      speed += (r + 1) * extra / rows - r * extra / rows;
    }
    // XM's speed effect only sets speed for parameters below 32.
    if (speed > 31) throw std::runtime_error("a row of more than 31 ticks");
    row.speed = static_cast<uint8_t>(speed);
    rows_.push_back(row);
  }
  return first;
}

int Score::TotalTicks() const { return TickOf(Rows()); }

int Score::TickOf(int row) const {
  int ticks = 0;
  // TickOf sums the speeds of every earlier row on each call, so its cost grows with the row.
  for (int r = 0; r < row; ++r) ticks += rows_.at(static_cast<size_t>(r)).speed;
  return ticks;
}

void Score::Note(int row, Channel ch, int midi, uint8_t instrument, int volume) {
  if (midi < 12 || midi > 107) throw std::runtime_error("note out of range");
  Cell& c = At(row, ch);
  c.note = XmNote(midi);
  c.instrument = instrument;
  // The volume column stores 0x10 plus 0..64. A negative volume leaves the column as it was.
  if (volume >= 0) c.volume = static_cast<uint8_t>(0x10 + std::clamp(volume, 0, 64));
}

void Score::Off(int row, Channel ch) {
  // A rest or note-off falling past the last row is dropped rather than thrown. It also never
  // replaces a note already in the cell.
  if (row >= Rows()) return;
  Cell& c = At(row, ch);
  if (c.note == 0) c.note = kNoteOff;
}

void Score::Volume(int row, Channel ch, int volume) {
  At(row, ch).volume = static_cast<uint8_t>(0x10 + std::clamp(volume, 0, 64));
}

void Score::Effect(int row, Channel ch, uint8_t effect, uint8_t param) {
  Cell& c = At(row, ch);
  c.effect = effect;
  c.param = param;
}

int Score::Melody(int row, Channel ch, uint8_t instrument, const std::string& text, int volume) {
  std::istringstream in(text);
  std::string token;
  bool sounding = false;
  while (in >> token) {
    if (token == "|") continue;
    const size_t colon = token.find(':');
    if (colon == std::string::npos) throw std::runtime_error("melody token without length: " + token);
    // A rest writes a note-off only after a sounding note, so leading or repeated rests write
    // nothing. Every token, rest or note, advances the row by its length.
    const int length = std::atoi(token.c_str() + colon + 1);
    const std::string pitch = token.substr(0, colon);
    if (pitch == "-") {
      if (sounding) Off(row, ch);
      sounding = false;
    } else {
      Note(row, ch, ParseNote(pitch), instrument, volume);
      sounding = true;
    }
    row += length;
  }
  return row;
}

Module Score::Build(const std::string& name, std::vector<Instrument> instruments) const {
  Module m;
  m.name = name;
  m.channels = kChannelCount;
  m.speed = rows_.empty() ? 6 : rows_.front().speed;
  m.bpm = 125;
  m.instruments = std::move(instruments);
  std::vector<int> starts = section_starts_;
  std::sort(starts.begin(), starts.end());
  int previous_speed = m.speed;
  size_t next_section = 0;
  int r = 0;
  while (r < Rows()) {
    while (next_section < starts.size() && starts[next_section] <= r) ++next_section;
    const int section_end = next_section < starts.size() ? starts[next_section] : Rows();
    // A pattern ends at the next section start or after 64 rows. A 150-row section starting at row
    // 0 becomes patterns of 64, 64 and 22 rows.
    const int end = std::min(section_end, r + 64);
    Pattern p;
    p.rows = static_cast<uint16_t>(end - r);
    p.channels = m.channels;
    for (int k = r; k < end; ++k) {
      Row row = rows_[static_cast<size_t>(k)];
      // Each pattern restates its speed, so it plays right wherever a tracker starts it.
      if (row.speed != previous_speed || k == r) {
        // This overwrites any effect already written on the control channel in that row.
        row.cells[kChControl].effect = 0x0F;
        row.cells[kChControl].param = row.speed;
        previous_speed = row.speed;
      }
      p.cells.insert(p.cells.end(), row.cells.begin(), row.cells.end());
    }
    m.patterns.push_back(std::move(p));
    r = end;
  }
  return m;
}

}  // namespace tusk::soundtrack
