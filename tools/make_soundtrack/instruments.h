#pragma once
// The soundtrack's instruments, every sample synthesized here: additive and FM tones,
// a plucked string, noise drums and chip waves. Deterministic: a fixed noise seed and
// no state outside each call.

#include <vector>

#include "xm_writer.h"

namespace tusk::soundtrack {

// Instrument numbers as patterns use them (1-based, as in XM).
enum Inst : uint8_t {
  kPad = 1,
  kStab,
  kBass,
  kLead,
  kBell,
  kPluck,
  kKick,
  kSnare,
  kHatClosed,
  kHatOpen,
  kCrash,
  kRiser,
  kTom,
  kChipSquare,
  kChipPulse,
  kChipTriangle,
  kChipNoise,
  kThunk,
  kFlute,
  kSub,
  kInstrumentCount = kSub
};

// Drums and effects sound as recorded when played at this note.
inline constexpr int kDrumNote = 60;

std::vector<Instrument> MakeInstruments();

}  // namespace tusk::soundtrack
