/*
 * Turns a Module into the bytes of an XM file. The Bytes helper appends little-endian integers and
 * fixed-width padded text, and PackPattern compresses each pattern's cells. WriteXm then writes
 * the song header, every pattern and every instrument with its one sample, in that order. Checks
 * run as the bytes are written, so a bad module throws std::runtime_error partway through and no
 * bytes are returned. The order table plays the patterns 0..n-1 once, in sequence.
 */
#include "xm_writer.h"

#include <algorithm>
#include <stdexcept>

namespace tusk::soundtrack {

namespace {

class Bytes {
 public:
  // Only the low byte of v is kept.
  void U8(uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
  // Little-endian, so 0x0104 is written as 0x04 then 0x01.
  void U16(uint32_t v) {
    U8(v & 0xFF);
    U8((v >> 8) & 0xFF);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  // The text is cut or padded to exactly size bytes, and no terminator is added beyond the
  // padding.
  void Text(const std::string& s, size_t size, char pad = '\0') {
    for (size_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(i < s.size() ? s[i] : pad));
  }
  void Zeros(size_t n) { out.insert(out.end(), n, 0); }
  std::vector<uint8_t> out;
};

std::vector<uint8_t> PackPattern(const Pattern& p) {
  Bytes b;
  for (const Cell& c : p.cells) {
    // Bit 0x80 marks a packed cell, and each further bit promises one byte after the flags. An
    // empty cell costs one byte and a full cell six, so a zero field is never stored.
    uint8_t flags = 0x80;
    if (c.note != 0) flags |= 0x01;
    if (c.instrument != 0) flags |= 0x02;
    if (c.volume != 0) flags |= 0x04;
    if (c.effect != 0) flags |= 0x08;
    if (c.param != 0) flags |= 0x10;
    b.U8(flags);
    if (c.note != 0) b.U8(c.note);
    if (c.instrument != 0) b.U8(c.instrument);
    if (c.volume != 0) b.U8(c.volume);
    if (c.effect != 0) b.U8(c.effect);
    if (c.param != 0) b.U8(c.param);
  }
  return b.out;
}

}  // namespace

std::vector<uint8_t> WriteXm(const Module& m) {
  if (m.patterns.empty() || m.patterns.size() > 256) throw std::runtime_error("an XM song has 1 to 256 patterns");
  if (m.channels == 0 || m.channels > 32 || m.channels % 2 != 0) throw std::runtime_error("XM channels: even, 2..32");
  if (m.instruments.size() > 128) throw std::runtime_error("at most 128 instruments");
  Bytes b;
  b.Text("Extended Module: ", 17);
  b.Text(m.name, 20);
  b.U8(0x1A);
  b.Text("tusk make_soundtrack", 20);
  b.U16(0x0104);
  b.U32(276);  // header size, counted from this field: 20 bytes of fields and the order table
  b.U16(static_cast<uint32_t>(m.patterns.size()));  // song length
  b.U16(0);                                         // restart position
  b.U16(m.channels);
  b.U16(static_cast<uint32_t>(m.patterns.size()));
  b.U16(static_cast<uint32_t>(m.instruments.size()));
  b.U16(1);  // linear frequency table
  b.U16(m.speed);
  b.U16(m.bpm);
  // Entry i plays pattern i, and the unused entries are zero.
  for (size_t i = 0; i < 256; ++i) b.U8(i < m.patterns.size() ? static_cast<uint32_t>(i) : 0);

  for (const Pattern& p : m.patterns) {
    // The cells must fill the grid exactly, for example 64 rows by 8 channels is 512 cells, and
    // the pattern's channel count must match the module's.
    if (p.rows == 0 || p.rows > 256 || p.channels != m.channels || p.cells.size() != size_t{p.rows} * p.channels) {
      throw std::runtime_error("malformed pattern");
    }
    const std::vector<uint8_t> packed = PackPattern(p);
    // The packed size is stored in 16 bits below.
    if (packed.size() > 0xFFFF) throw std::runtime_error("pattern too large");
    b.U32(9);  // pattern header size
    b.U8(0);   // packing type
    b.U16(p.rows);
    b.U16(static_cast<uint32_t>(packed.size()));
    b.out.insert(b.out.end(), packed.begin(), packed.end());
  }

  for (const Instrument& ins : m.instruments) {
    constexpr uint32_t kInstrumentHeader = 263;
    // The offset lets the reserved padding below bring the header to exactly 263 bytes, counted
    // from its size field. The fields written come to 241 bytes, so 22 zeros follow.
    const size_t start = b.out.size();
    b.U32(kInstrumentHeader);
    b.Text(ins.name, 22);
    b.U8(0);      // type
    b.U16(1);     // one sample
    b.U32(40);    // sample header size
    b.Zeros(96);  // every note plays sample 0
    if (ins.volume_envelope.size() > 12) throw std::runtime_error("at most 12 envelope points");
    for (size_t i = 0; i < 12; ++i) {
      // Points beyond the given ones are written as zeros.
      const EnvelopePoint pt = i < ins.volume_envelope.size() ? ins.volume_envelope[i] : EnvelopePoint{};
      b.U16(pt.tick);
      b.U16(pt.value);
    }
    b.Zeros(48);  // panning envelope
    b.U8(static_cast<uint32_t>(ins.volume_envelope.size()));
    b.U8(0);  // panning points
    b.U8(ins.sustain_point);
    b.U8(0);  // volume loop start
    b.U8(0);  // volume loop end
    b.U8(0);
    b.U8(0);
    b.U8(0);
    uint8_t volume_type = 0;
    if (!ins.volume_envelope.empty()) volume_type |= 1;
    // The sustain bit is set independently of whether the envelope has points.
    if (ins.sustain) volume_type |= 2;
    b.U8(volume_type);
    b.U8(0);  // panning type
    b.U8(ins.vibrato_type);
    b.U8(ins.vibrato_sweep);
    b.U8(ins.vibrato_depth);
    b.U8(ins.vibrato_rate);
    b.U16(ins.fadeout);
    b.Zeros(kInstrumentHeader - (b.out.size() - start));  // reserved

    const Sample& s = ins.sample;
    const uint32_t frames = static_cast<uint32_t>(s.data.size());
    // Lengths are in bytes, two per 16-bit frame, so 1000 frames are written as 2000.
    b.U32(frames * 2);
    b.U32(s.loop_length != 0 ? s.loop_start * 2 : 0);
    b.U32(s.loop_length * 2);
    b.U8(s.volume);
    b.U8(static_cast<uint8_t>(s.finetune));
    b.U8((s.loop_length != 0 ? 1u : 0u) | 0x10u);  // forward loop, 16-bit
    b.U8(s.panning);
    b.U8(static_cast<uint8_t>(s.relative_note));
    b.U8(0);
    b.Text(s.name, 22);
    // Sample data as deltas, wrapping through unsigned arithmetic.
    uint16_t previous = 0;
    // Each value is stored as its difference from the previous one, modulo 65536. For example, 100
    // then -100 gives 100, then 65336, which reads back as -200.
    for (const int16_t v : s.data) {
      const uint16_t value = static_cast<uint16_t>(v);
      b.U16(static_cast<uint16_t>(value - previous));
      previous = value;
    }
  }
  return b.out;
}

}  // namespace tusk::soundtrack
