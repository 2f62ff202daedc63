#pragma once
// The Extended Module (XM) format, version 1.04, as trackers read it: a song of
// patterns in an order list, and instruments with 16-bit samples, envelopes and
// auto-vibrato. Only what the soundtrack needs; every field written deterministically.

#include <cstdint>
#include <string>
#include <vector>

namespace tusk::soundtrack {

inline constexpr uint8_t kNoteOff = 97;  // XM notes: 1 = C-0 ... 96 = B-7, 97 = key off

// XM note number of a MIDI note (60 = middle C = XM C-4 = 49).
inline uint8_t XmNote(int midi) { return static_cast<uint8_t>(midi - 11); }

struct Cell {
  uint8_t note = 0;
  uint8_t instrument = 0;
  uint8_t volume = 0;  // volume column: 0x10 + v sets volume v (0..64)
  uint8_t effect = 0;
  uint8_t param = 0;
};

struct Pattern {
  uint16_t rows = 0;
  uint16_t channels = 0;
  std::vector<Cell> cells;  // rows x channels, row after row
};

struct EnvelopePoint {
  uint16_t tick = 0;
  uint16_t value = 0;  // 0..64
};

struct Sample {
  std::string name;
  std::vector<int16_t> data;
  uint32_t loop_start = 0;   // frames
  uint32_t loop_length = 0;  // frames; 0: no loop
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t panning = 128;
  int8_t relative_note = 0;
};

struct Instrument {
  std::string name;
  Sample sample;
  std::vector<EnvelopePoint> volume_envelope;  // empty: none
  uint8_t sustain_point = 0;
  bool sustain = false;
  uint16_t fadeout = 0;
  uint8_t vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
};

struct Module {
  std::string name;
  uint16_t channels = 0;
  uint16_t speed = 6;
  uint16_t bpm = 125;
  std::vector<Pattern> patterns;  // played in this order
  std::vector<Instrument> instruments;
};

std::vector<uint8_t> WriteXm(const Module& module);

}  // namespace tusk::soundtrack
