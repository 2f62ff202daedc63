#include "instruments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace tusk::soundtrack {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMiddleC = 261.6255653005986;
// Every sample is made at 128 frames per period of middle C, so tones of C loop over
// whole periods; the instrument's relative note and finetune bring it back to pitch.
constexpr double kRate = kMiddleC * 128.0;

double MidiHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// Deterministic noise in [-1, 1).
class Noise {
 public:
  explicit Noise(uint64_t seed) : state_(seed) {}
  double Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const uint64_t v = state_ * 2685821657736338717ull;
    return static_cast<double>(v >> 11) / 4503599627370496.0 - 1.0;
  }

 private:
  uint64_t state_;
};

std::vector<int16_t> ToPcm(const std::vector<double>& x, double peak = 0.92) {
  double max = 1e-9;
  for (const double v : x) max = std::max(max, std::fabs(v));
  std::vector<int16_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const double v = std::round(x[i] / max * peak * 32767.0);
    out[i] = static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0));
  }
  return out;
}

// Sets relative note and finetune so that `base_midi` sounds at its pitch, given that
// the sample holds a tone of `tone_hz` at kRate.
void Tune(Sample& s, int base_midi, double tone_hz) {
  const double rate_at_base = kRate * MidiHz(base_midi) / tone_hz;
  const double semis = 12.0 * std::log2(rate_at_base / 8363.0) - (base_midi - 60);
  const int whole = static_cast<int>(std::lround(semis));
  const int fine = static_cast<int>(std::lround((semis - whole) * 128.0));
  s.relative_note = static_cast<int8_t>(whole);
  s.finetune = static_cast<int8_t>(std::clamp(fine, -128, 127));
}

// A loop of `periods` periods of the base tone; `voice(phase_cycles_of_base)` gives one
// value, where partials must be whole multiples of 1/periods of the base frequency.
std::vector<double> Loop(int period_frames, int periods, const std::function<double(double)>& voice) {
  std::vector<double> x(static_cast<size_t>(period_frames) * static_cast<size_t>(periods));
  for (size_t i = 0; i < x.size(); ++i) x[i] = voice(static_cast<double>(i) / period_frames);
  return x;
}

// Band-limited sawtooth at `cycles` cycles per base period, harmonics below `max_harm`.
double Saw(double t, double cycles, int max_harm, double warmth) {
  double v = 0.0;
  for (int k = 1; k <= max_harm; ++k) {
    const double w = 1.0 / k / (1.0 + (k / warmth) * (k / warmth));
    v += w * std::sin(2.0 * kPi * k * cycles * t);
  }
  return v;
}

Instrument Looped(const std::string& name, std::vector<double> x, int base_midi, double tone_hz) {
  Instrument ins;
  ins.name = name;
  ins.sample.name = name;
  ins.sample.data = ToPcm(x);
  ins.sample.loop_start = 0;
  ins.sample.loop_length = static_cast<uint32_t>(x.size());
  Tune(ins.sample, base_midi, tone_hz);
  return ins;
}

Instrument OneShot(const std::string& name, std::vector<double> x, double peak = 0.92) {
  Instrument ins;
  ins.name = name;
  ins.sample.name = name;
  ins.sample.data = ToPcm(x, peak);
  Tune(ins.sample, kDrumNote, MidiHz(kDrumNote));
  return ins;
}

std::vector<double> Shot(double seconds, const std::function<double(double, size_t)>& f) {
  std::vector<double> x(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < x.size(); ++i) x[i] = f(static_cast<double>(i) / kRate, i);
  return x;
}

void Envelope(Instrument& ins, std::vector<EnvelopePoint> points, int sustain_point, uint16_t fadeout) {
  ins.volume_envelope = std::move(points);
  ins.sustain = sustain_point >= 0;
  ins.sustain_point = static_cast<uint8_t>(sustain_point < 0 ? 0 : sustain_point);
  ins.fadeout = fadeout;
}

// One-pole high-pass by differencing, applied `times` times.
std::vector<double> Brighten(std::vector<double> x, int times) {
  for (int t = 0; t < times; ++t) {
    double prev = 0.0;
    for (double& v : x) {
      const double cur = v;
      v = cur - prev;
      prev = cur;
    }
  }
  return x;
}

Instrument MakePad(const std::string& name) {
  // Three saws 13.5 cents apart over a 128-period loop, and a soft octave below.
  auto x = Loop(128, 128, [](double t) {
    return Saw(t, 1.0, 30, 6.0) + Saw(t, 127.0 / 128.0, 30, 6.0) + Saw(t, 129.0 / 128.0, 30, 6.0) +
           0.6 * std::sin(2.0 * kPi * 0.5 * t);
  });
  return Looped(name, std::move(x), 60, kMiddleC);
}

}  // namespace

std::vector<Instrument> MakeInstruments() {
  std::vector<Instrument> all;
  Noise noise(0x7475736b2d78ull);  // "tusk-x"

  Instrument pad = MakePad("pad");
  Envelope(pad, {{0, 0}, {40, 44}, {80, 60}, {120, 64}}, 3, 300);
  pad.sample.volume = 40;
  all.push_back(pad);

  Instrument stab = MakePad("stab");
  Envelope(stab, {{0, 64}, {4, 56}, {20, 44}, {60, 36}}, 3, 1400);
  stab.sample.volume = 44;
  all.push_back(stab);

  {  // Bass: a warm saw with a sine an octave below, tuned to C2 (512 frames a period).
    auto x = Loop(512, 4, [](double t) {
      return Saw(t, 1.0, 40, 7.0) + 0.35 * Saw(t, 1.0, 9, 3.0) + 0.8 * std::sin(2.0 * kPi * t);
    });
    Instrument bass = Looped("bass", std::move(x), 36, MidiHz(36));
    Envelope(bass, {{0, 64}, {6, 54}, {24, 46}}, 2, 1800);
    bass.sample.volume = 58;
    all.push_back(bass);
  }
  {  // Lead: two saws a few cents apart and a square an octave below, C5 (64 frames a period).
    auto x = Loop(64, 128, [](double t) {
      double sq = 0.0;
      for (int k = 1; k <= 15; k += 2) sq += std::sin(2.0 * kPi * k * 0.5 * t) / k;
      return Saw(t, 1.0, 18, 9.0) + 0.8 * Saw(t, 129.0 / 128.0, 18, 9.0) + 0.35 * sq;
    });
    Instrument lead = Looped("lead", std::move(x), 72, MidiHz(72));
    Envelope(lead, {{0, 0}, {2, 64}, {12, 50}, {60, 42}}, 3, 1100);
    lead.vibrato_type = 0;
    lead.vibrato_sweep = 48;
    lead.vibrato_depth = 5;
    lead.vibrato_rate = 10;
    lead.sample.volume = 40;
    all.push_back(lead);
  }
  {  // Bell: two-operator FM with a bright, fast-fading start.
    const double f = MidiHz(72);
    auto x = Shot(1.8, [f](double t, size_t) {
      const double index = 2.2 * std::exp(-t / 0.22) + 0.4;
      const double body = std::sin(2.0 * kPi * f * t + index * std::sin(2.0 * kPi * 2.0 * f * t));
      const double tine = 0.25 * std::sin(2.0 * kPi * 4.0 * f * t) * std::exp(-t / 0.05);
      return (body * std::exp(-t / 0.7) + tine) * std::min(1.0, t * 2000.0);
    });
    Instrument bell = OneShot("bell", std::move(x));
    Tune(bell.sample, 72, f);
    bell.sample.volume = 44;
    all.push_back(bell);
  }
  {                          // Pluck: a plucked string (Karplus-Strong) at middle C.
    const int period = 127;  // the averaging filter adds half a frame
    std::vector<double> line(period);
    for (double& v : line) v = noise.Next();
    std::vector<double> x(static_cast<size_t>(1.1 * kRate));
    double prev = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
      const size_t k = i % period;
      const double cur = line[k];
      x[i] = cur;
      line[k] = 0.996 * 0.5 * (cur + prev);
      prev = cur;
    }
    Instrument pluck = OneShot("pluck", std::move(x));
    Tune(pluck.sample, 60, kRate / (period + 0.5));
    pluck.sample.volume = 52;
    all.push_back(pluck);
  }
  {  // Kick: a falling sine with a click.
    double phase = 0.0;
    auto x = Shot(0.42, [&phase, &noise](double t, size_t) {
      const double hz = 44.0 + 120.0 * std::exp(-t / 0.035);
      phase += 2.0 * kPi * hz / kRate;
      const double click = t < 0.003 ? 0.5 * noise.Next() : 0.0;
      return std::sin(phase) * std::exp(-t / 0.22) + click;
    });
    Instrument kick = OneShot("kick", std::move(x));
    kick.sample.volume = 64;
    all.push_back(kick);
  }
  {  // Snare: a short tone and bright noise.
    std::vector<double> n(static_cast<size_t>(0.3 * kRate));
    for (double& v : n) v = noise.Next();
    n = Brighten(std::move(n), 1);
    auto x = Shot(0.3, [&n](double t, size_t i) {
      return 0.6 * std::sin(2.0 * kPi * 190.0 * t) * std::exp(-t / 0.05) + 0.7 * n[i] * std::exp(-t / 0.08);
    });
    Instrument snare = OneShot("snare", std::move(x));
    snare.sample.volume = 50;
    all.push_back(snare);
  }
  for (const auto& [name, seconds, decay, volume] :
       {std::tuple{"hat closed", 0.09, 0.018, 30}, std::tuple{"hat open", 0.45, 0.14, 26}}) {
    std::vector<double> n(static_cast<size_t>(seconds * kRate));
    for (double& v : n) v = noise.Next();
    n = Brighten(std::move(n), 2);
    const double d = decay;
    auto x = Shot(seconds, [&n, d](double t, size_t i) { return n[i] * std::exp(-t / d); });
    Instrument hat = OneShot(name, std::move(x));
    hat.sample.volume = static_cast<uint8_t>(volume);
    hat.sample.panning = 160;
    all.push_back(hat);
  }
  {  // Crash: bright noise with a metallic ring, a long tail.
    std::vector<double> n(static_cast<size_t>(2.0 * kRate));
    for (double& v : n) v = noise.Next();
    n = Brighten(std::move(n), 1);
    auto x = Shot(2.0, [&n](double t, size_t i) {
      double ring = 0.0;
      for (const double hz : {3100.0, 4470.0, 5230.0, 6890.0}) ring += std::sin(2.0 * kPi * hz * t);
      return (n[i] + 0.08 * ring) * std::exp(-t / 0.55) * std::min(1.0, t * 500.0);
    });
    Instrument crash = OneShot("crash", std::move(x));
    crash.sample.volume = 34;
    all.push_back(crash);
  }
  {  // Riser: noise through a resonator sweeping upward, growing to a sudden stop.
    const double seconds = 0.43;
    double y1 = 0.0, y2 = 0.0;
    auto x = Shot(seconds, [&](double t, size_t) {
      const double hz = 400.0 * std::pow(16.0, t / seconds);
      const double r = 0.985;
      const double c = 2.0 * r * std::cos(2.0 * kPi * hz / kRate);
      const double y = noise.Next() + c * y1 - r * r * y2;
      y2 = y1;
      y1 = y;
      const double grow = (t / seconds) * (t / seconds);
      return y * grow * std::min(1.0, (seconds - t) * 400.0);
    });
    Instrument riser = OneShot("riser", std::move(x));
    riser.sample.volume = 36;
    all.push_back(riser);
  }
  {  // Tom: a low falling sine.
    double phase = 0.0;
    auto x = Shot(0.5, [&phase](double t, size_t) {
      phase += 2.0 * kPi * (95.0 + 60.0 * std::exp(-t / 0.05)) / kRate;
      return std::sin(phase) * std::exp(-t / 0.2);
    });
    Instrument tom = OneShot("tom", std::move(x));
    tom.sample.volume = 52;
    all.push_back(tom);
  }
  // Chip waves at C5, one period a loop: square, 25% pulse; a 16-step triangle at C3.
  for (const auto& [name, duty] : {std::pair{"chip square", 0.5}, std::pair{"chip pulse", 0.25}}) {
    std::vector<double> x(64);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i) < 64.0 * duty ? 1.0 : -1.0;
    Instrument chip = Looped(name, std::move(x), 72, MidiHz(72));
    Envelope(chip, {{0, 64}, {8, 48}}, 1, 3000);
    chip.sample.volume = 22;
    chip.sample.panning = std::string(name) == "chip pulse" ? 96 : 150;
    all.push_back(chip);
  }
  {
    std::vector<double> x(256);
    for (size_t i = 0; i < x.size(); ++i) {
      const int step = static_cast<int>(i / 8);  // 32 steps of 8 frames
      const int level = step < 16 ? step : 31 - step;
      x[i] = (level - 7.5) / 7.5;
    }
    Instrument tri = Looped("chip triangle", std::move(x), 48, MidiHz(48));
    Envelope(tri, {{0, 64}, {4, 60}}, 1, 4000);
    tri.sample.volume = 42;
    all.push_back(tri);
  }
  {  // Chip noise: a 15-bit shift register, each value held 6 frames.
    uint32_t lfsr = 1;
    double held = 0.0;
    auto x = Shot(0.2, [&](double t, size_t i) {
      if (i % 6 == 0) {
        const uint32_t bit = (lfsr ^ (lfsr >> 1)) & 1u;
        lfsr = (lfsr >> 1) | (bit << 14);
        held = (lfsr & 1u) != 0 ? 1.0 : -1.0;
      }
      return held * std::exp(-t / 0.04);
    });
    Instrument chip_noise = OneShot("chip noise", std::move(x));
    chip_noise.sample.volume = 26;
    all.push_back(chip_noise);
  }
  {  // Thunk: the display switching modes, a low thud and a click.
    auto x = Shot(0.25, [&noise](double t, size_t) {
      const double thud = std::sin(2.0 * kPi * 55.0 * t) * std::exp(-t / 0.06);
      const double click = t < 0.004 ? noise.Next() * (1.0 - t / 0.004) : 0.0;
      return thud + 0.8 * click;
    });
    Instrument thunk = OneShot("thunk", std::move(x));
    thunk.sample.volume = 48;
    all.push_back(thunk);
  }
  {  // Flute: a soft sine tone with a little breath, C5.
    std::vector<double> breath(64 * 128);
    for (double& v : breath) v = noise.Next();
    auto x = Loop(64, 128, [](double t) {
      return std::sin(2.0 * kPi * t) + 0.22 * std::sin(2.0 * kPi * 2.0 * t) + 0.08 * std::sin(2.0 * kPi * 3.0 * t);
    });
    // Smooth the breath so it is air, not hiss, and fade it at the loop ends.
    double lp = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
      lp += 0.15 * (breath[i] - lp);
      const double edge = std::min(1.0, std::min(static_cast<double>(i), static_cast<double>(x.size() - i)) / 400.0);
      x[i] += 0.05 * lp * edge;
    }
    Instrument flute = Looped("flute", std::move(x), 72, MidiHz(72));
    Envelope(flute, {{0, 0}, {10, 60}, {30, 64}}, 2, 700);
    flute.vibrato_type = 0;
    flute.vibrato_sweep = 80;
    flute.vibrato_depth = 6;
    flute.vibrato_rate = 12;
    flute.sample.volume = 48;
    all.push_back(flute);
  }
  {  // Sub: a deep sine for drones, C2.
    auto x = Loop(512, 1, [](double t) { return std::sin(2.0 * kPi * t) + 0.15 * std::sin(4.0 * kPi * t); });
    Instrument sub = Looped("sub", std::move(x), 36, MidiHz(36));
    Envelope(sub, {{0, 0}, {30, 64}}, 1, 400);
    sub.sample.volume = 56;
    all.push_back(sub);
  }
  return all;
}

}  // namespace tusk::soundtrack
