#include "palette_fit.h"

#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "commands.h"
#include "machine/vga_palette.h"
#include "volume/rle_encoder.h"
#include "volume/volume_directory.h"

namespace tusk::tools {

namespace {

struct AttrFree {
  void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct HistogramFree {
  void operator()(liq_histogram* h) const { liq_histogram_destroy(h); }
};
struct ImageFree {
  void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct ResultFree {
  void operator()(liq_result* r) const { liq_result_destroy(r); }
};

// A failure of libimagequant other than running out of memory: said as such.
struct QuantiserFailure {
  liq_error status;
};

void Must(liq_error status) {
  if (status == LIQ_OK) return;
  if (status == LIQ_OUT_OF_MEMORY) throw std::bad_alloc();
  throw QuantiserFailure{status};
}

liq_color Liq(const Rgb6& c) {
  return {machine::Expand6To8(c[0]), machine::Expand6To8(c[1]), machine::Expand6To8(c[2]), 255};
}

Rgb6 At(const std::vector<uint8_t>& palette, int index) {
  const size_t at = static_cast<size_t>(index) * 3;
  return {palette[at], palette[at + 1], palette[at + 2]};
}

void Put(std::vector<uint8_t>& palette, int index, const Rgb6& c) {
  const size_t at = static_cast<size_t>(index) * 3;
  std::copy(c.begin(), c.end(), palette.begin() + static_cast<std::ptrdiff_t>(at));
}

int Distance(const Rgb6& a, const Rgb6& b) {
  int d = 0;
  for (size_t i = 0; i < 3; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return d;
}

double Lightness(const Rgb6& c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

// The colour member pixel `index` shows now.
Rgb6 ShownColour(int entry, const std::vector<uint8_t>& palette, int index) {
  const std::optional<Rgb6> held = HeldColour(entry, index);
  return held ? *held : At(palette, index);
}

bool IsRunLength(int entry) { return volume::KindOf(entry) == volume::EntryKind::RlePicture; }

// A member's pixels that keep their index whatever the new palette: those on kept or
// fixed slots.
bool KeepsIndex(const PaletteLayout& layout, uint8_t index) { return layout.use[index] != SlotUse::Free; }

// One way of reducing the colours, tried and measured.
struct Attempt {
  int colours = 0;  // the quantiser's budget (fixed colours aside)
  float dithering = 0;
  bool merge_runs = false;
};

struct Outcome {
  bool fits = false;
  double error = 0;  // squared distance from what should be shown, over every pixel
  FitResult result;
};

class Fitter {
 public:
  Fitter(const FitRequest& request) : request_(request), layout_(LayoutOf(request.palette_entry)) {
    for (int i = 0; i < 256; ++i) {
      if (layout_.use[i] == SlotUse::Free) free_slots_.push_back(i);
      if (layout_.use[i] == SlotUse::Fixed) fixed_slots_.push_back(i);
    }
    // The other pictures as they are shown now, for the histogram and for remapping;
    // their pixels that keep their index do not count.
    for (const PaletteMember& member : request.others) {
      std::vector<uint8_t> rgba(member.indices.size() * 4);
      std::vector<uint8_t> importance(member.indices.size());
      for (size_t p = 0; p < member.indices.size(); ++p) {
        const uint8_t index = member.indices[p];
        const liq_color c = Liq(ShownColour(member.entry, request.palette, index));
        rgba[p * 4] = c.r;
        rgba[p * 4 + 1] = c.g;
        rgba[p * 4 + 2] = c.b;
        rgba[p * 4 + 3] = 255;
        importance[p] = KeepsIndex(layout_, index) ? 0 : 255;
      }
      other_rgba_.push_back(std::move(rgba));
      other_importance_.push_back(std::move(importance));
    }
  }

  int FreeSlots() const { return static_cast<int>(free_slots_.size()); }

  Outcome Try(const Attempt& attempt) const {
    std::unique_ptr<liq_attr, AttrFree> attr(liq_attr_create());
    if (!attr) throw std::bad_alloc();
    Must(liq_set_max_colors(attr.get(), attempt.colours + static_cast<int>(fixed_slots_.size())));
    // The palette keeps 6 bits a component: finer differences would only waste colours.
    Must(liq_set_min_posterization(attr.get(), 2));
    std::unique_ptr<liq_histogram, HistogramFree> histogram(liq_histogram_create(attr.get()));
    if (!histogram) throw std::bad_alloc();
    const RgbaImage& source = request_.image;
    std::unique_ptr<liq_image, ImageFree> image(
        liq_image_create_rgba(attr.get(), source.rgba.data(), source.width, source.height, 0));
    if (!image) throw std::bad_alloc();
    Must(liq_histogram_add_image(histogram.get(), attr.get(), image.get()));
    std::vector<std::unique_ptr<liq_image, ImageFree>> others;
    for (size_t m = 0; m < request_.others.size(); ++m) {
      const PaletteMember& member = request_.others[m];
      others.emplace_back(liq_image_create_rgba(attr.get(), other_rgba_[m].data(), member.width, member.height, 0));
      if (!others.back()) throw std::bad_alloc();
      std::vector<uint8_t> importance = other_importance_[m];
      Must(liq_image_set_importance_map(others.back().get(), importance.data(), importance.size(), LIQ_COPY_PIXELS));
      Must(liq_histogram_add_image(histogram.get(), attr.get(), others.back().get()));
    }
    for (const int slot : fixed_slots_)
      Must(liq_histogram_add_fixed_color(histogram.get(), Liq(layout_.fixed[slot]), 0));
    liq_result* raw = nullptr;
    Must(liq_histogram_quantize(histogram.get(), attr.get(), &raw));
    const std::unique_ptr<liq_result, ResultFree> quantised(raw);

    Outcome outcome;
    FitResult& r = outcome.result;
    r.colour_budget = attempt.colours;
    r.colours_available = FreeSlots();
    r.dithering = attempt.dithering;
    r.gave_up = attempt.merge_runs;
    const std::vector<uint8_t> slot_of = PlaceColours(*liq_get_palette(quantised.get()), r.palette);

    // The image, dithered as asked; the others never (their flat areas stay flat).
    std::vector<uint8_t> remapped(source.rgba.size() / 4);
    Must(liq_set_dithering_level(quantised.get(), attempt.dithering));
    Must(liq_write_remapped_image(quantised.get(), image.get(), remapped.data(), remapped.size()));
    r.indices.resize(remapped.size());
    for (size_t p = 0; p < remapped.size(); ++p) r.indices[p] = slot_of[remapped[p]];
    Must(liq_set_dithering_level(quantised.get(), 0));
    for (size_t m = 0; m < request_.others.size(); ++m) {
      const PaletteMember& member = request_.others[m];
      std::vector<uint8_t> out(member.indices.size());
      Must(liq_write_remapped_image(quantised.get(), others[m].get(), out.data(), out.size()));
      for (size_t p = 0; p < out.size(); ++p) {
        out[p] = KeepsIndex(layout_, member.indices[p]) ? member.indices[p] : slot_of[out[p]];
      }
      r.others.push_back(std::move(out));
    }

    // Run-length pictures must fit their streams: the others as they come, the image
    // with its short runs merged as far as needed.
    for (size_t m = 0; m < request_.others.size(); ++m) {
      const PaletteMember& member = request_.others[m];
      if (IsRunLength(member.entry) && StreamBytes(member.entry, member.header, r.others[m]) == 0) return outcome;
    }
    if (IsRunLength(request_.entry)) {
      auto fits = [&](int shortest, std::vector<uint8_t>& merged) {
        merged = r.indices;
        if (shortest > 1) MergeShortRuns(merged, source.width, shortest, r.palette);
        return StreamBytes(request_.entry, request_.header, merged) != 0;
      };
      std::vector<uint8_t> merged;
      int shortest = 1;
      if (!fits(1, merged)) {
        if (!attempt.merge_runs || !fits(source.width, merged)) return outcome;
        int low = 1;              // does not fit
        int high = source.width;  // fits
        while (high - low > 1) {
          const int mid = (low + high) / 2;
          (fits(mid, merged) ? high : low) = mid;
        }
        shortest = high;
        fits(shortest, merged);
      }
      r.indices = std::move(merged);
      r.shortest_run = shortest;
      r.stream_bytes = StreamBytes(request_.entry, request_.header, r.indices);
    }
    outcome.fits = true;
    outcome.error = Error(r);
    std::array<bool, 256> used{};
    for (const uint8_t index : r.indices) used[index] = true;
    r.colours_used = static_cast<int>(std::count(used.begin(), used.end(), true));
    return outcome;
  }

 private:
  // The shortest stream of a run-length picture's bytes, or 0 when it does not fit its entry.
  static uint32_t StreamBytes(int entry, const std::vector<uint8_t>& header, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> bytes = header;
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    const volume::RleEncoding encoding = volume::EncodeRle(bytes, volume::Entry(entry).size);
    return encoding.ok ? encoding.smallest_bytes : 0;
  }

  // Puts the quantiser's colours in the palette's slots: each fixed colour in its own
  // slot, the others (in 6 bits, each once) in the free ones. Returns the slot of each
  // of the quantiser's colours.
  std::vector<uint8_t> PlaceColours(const liq_palette& quantised, std::vector<uint8_t>& palette) const {
    palette = request_.palette;
    std::vector<uint8_t> slot_of(quantised.count, 0);
    std::vector<Rgb6> colours;
    std::vector<int> colour_of(quantised.count, -1);
    for (unsigned k = 0; k < quantised.count; ++k) {
      const liq_color& c = quantised.entries[k];
      const Rgb6 six = {Reduce8To6(c.r), Reduce8To6(c.g), Reduce8To6(c.b)};
      const auto fixed =
          std::find_if(fixed_slots_.begin(), fixed_slots_.end(), [&](int slot) { return layout_.fixed[slot] == six; });
      if (fixed != fixed_slots_.end()) {
        slot_of[k] = static_cast<uint8_t>(*fixed);
        continue;
      }
      // Two colours the same in 6 bits are one colour: one slot for both.
      const auto same = std::find(colours.begin(), colours.end(), six);
      colour_of[k] = static_cast<int>(same - colours.begin());
      if (same == colours.end()) colours.push_back(six);
    }
    std::vector<Rgb6> ordered = colours;
    if (layout_.flows) {
      ordered = FlowOrder(ordered);
    } else {
      std::stable_sort(ordered.begin(), ordered.end(),
                       [](const Rgb6& a, const Rgb6& b) { return Lightness(a) < Lightness(b); });
    }
    ordered.resize(std::min(ordered.size(), free_slots_.size()));
    // Where the colours go: packed from the first free slot, or spread evenly over a
    // turning palette's slots with blends between them, so that it flows in even steps.
    std::vector<int> slots(ordered.size());
    const size_t n = ordered.size();
    for (size_t i = 0; i < n; ++i) {
      slots[i] = free_slots_[layout_.flows ? i * free_slots_.size() / n : i];
    }
    if (!layout_.flows) {
      for (const int slot : free_slots_) Put(palette, slot, {0, 0, 0});
    }
    for (size_t i = 0; i < n; ++i) Put(palette, slots[i], ordered[i]);
    if (layout_.flows && n > 0) Blend(palette, slots);
    for (unsigned k = 0; k < quantised.count; ++k) {
      if (colour_of[k] < 0) continue;
      const Rgb6& six = colours[static_cast<size_t>(colour_of[k])];
      // Past the free slots (never with the quantiser's budget): the nearest placed colour.
      size_t best = 0;
      for (size_t i = 0; i < n; ++i) {
        if (Distance(ordered[i], six) < Distance(ordered[best], six)) best = i;
      }
      slot_of[k] = static_cast<uint8_t>(n > 0 ? slots[best] : 0);
    }
    return slot_of;
  }

  // Every slot of a turning palette between two placed colours (around the end too)
  // takes a blend of the two.
  static void Blend(std::vector<uint8_t>& palette, const std::vector<int>& slots) {
    for (size_t i = 0; i < slots.size(); ++i) {
      const int from = slots[i];
      const int to = i + 1 < slots.size() ? slots[i + 1] : slots[0] + 256;
      const Rgb6 a = At(palette, from);
      const Rgb6 b = At(palette, to % 256);
      for (int s = from + 1; s < to; ++s) {
        const double t = static_cast<double>(s - from) / (to - from);
        Rgb6 c{};
        for (size_t k = 0; k < 3; ++k) c[k] = static_cast<uint8_t>(std::lround(a[k] + (b[k] - a[k]) * t));
        Put(palette, s % 256, c);
      }
    }
  }

  // How far what is shown lies from what should be: the image against the fitted
  // source, the others against how they were shown.
  double Error(const FitResult& r) const {
    double total = 0;
    const RgbaImage& source = request_.image;
    for (size_t p = 0; p < r.indices.size(); ++p) {
      const liq_color c = Liq(ShownColour(request_.entry, r.palette, r.indices[p]));
      const uint8_t* s = &source.rgba[p * 4];
      total += (c.r - s[0]) * (c.r - s[0]) + (c.g - s[1]) * (c.g - s[1]) + (c.b - s[2]) * (c.b - s[2]);
    }
    for (size_t m = 0; m < request_.others.size(); ++m) {
      const PaletteMember& member = request_.others[m];
      for (size_t p = 0; p < member.indices.size(); ++p) {
        total += Distance(ShownColour(member.entry, r.palette, r.others[m][p]),
                          ShownColour(member.entry, request_.palette, member.indices[p])) *
                 16.0;  // 6-bit steps as 8-bit ones
      }
    }
    return total;
  }

  const FitRequest& request_;
  PaletteLayout layout_;
  std::vector<int> free_slots_;
  std::vector<int> fixed_slots_;
  std::vector<std::vector<uint8_t>> other_rgba_;
  std::vector<std::vector<uint8_t>> other_importance_;
};

}  // namespace

PaletteLayout LayoutOf(int palette_entry) {
  PaletteLayout layout;
  layout.use.fill(SlotUse::Free);
  if (palette_entry == volume::entries::kPanoramaPalette) {
    // The objects drawn over picture 2 are shaded with indices 3 (lit) to 63 (edge-on).
    for (int i = 3; i <= 63; ++i) layout.use[static_cast<size_t>(i)] = SlotUse::Kept;
  }
  for (int entry = 1; entry <= volume::kEntryCount; ++entry) {
    if (volume::ShownInPalette(entry) != palette_entry || !volume::ShownUnderColourCycle(entry)) continue;
    layout.flows = true;
    for (int i = 0; i < 256; ++i) {
      if (const std::optional<Rgb6> held = HeldColour(entry, i)) {
        layout.use[static_cast<size_t>(i)] = SlotUse::Fixed;
        layout.fixed[static_cast<size_t>(i)] = *held;
      }
    }
  }
  return layout;
}

bool FitToPalette(const FitRequest& request, FitResult& result, std::string& error) {
  const Fitter fitter(request);
  const int free = fitter.FreeSlots();
  bool any_run_length = IsRunLength(request.entry);
  for (const PaletteMember& member : request.others) any_run_length = any_run_length || IsRunLength(member.entry);
  // A turning palette is never dithered: neighbouring pixels of colours far apart in
  // the turn would flicker against each other as it turns.
  const float dithering = LayoutOf(request.palette_entry).flows ? 0.0f : 1.0f;
  std::vector<Attempt> attempts = {{free, dithering, false}};
  if (any_run_length) {
    // Undithered, with fewer and fewer colours, each with as few runs merged as needed;
    // the one that keeps the pictures closest to what they should be wins.
    for (const int colours : {256, 128, 64, 32, 16, 8, 4, 2}) {
      if (colours <= free) attempts.push_back({std::min(colours, free), 0.0f, true});
    }
    if (free < 256) attempts.insert(attempts.begin() + 1, {free, 0.0f, true});
  }
  std::optional<Outcome> best;
  try {
    for (const Attempt& attempt : attempts) {
      Outcome outcome = fitter.Try(attempt);
      if (!outcome.fits) continue;
      if (!best || outcome.error < best->error) best = std::move(outcome);
      // The first way, which gives nothing up, is taken whenever it fits.
      if (best && &attempt == &attempts.front()) break;
    }
  } catch (const QuantiserFailure& failure) {
    error = "the colours cannot be reduced (libimagequant error " + std::to_string(failure.status) + ")";
    return false;
  }
  if (!best) {
    error = "the pictures shown in palette " + std::to_string(request.palette_entry) +
            " cannot all be made to fit their run-length streams, even with 2 colours";
    return false;
  }
  result = std::move(best->result);
  return true;
}

void MergeShortRuns(std::vector<uint8_t>& indices, int width, int shortest, const std::vector<uint8_t>& palette) {
  struct Run {
    uint8_t value;
    int length;
  };
  const size_t rows = indices.size() / static_cast<size_t>(width);
  std::vector<Run> runs;
  std::vector<Run> merged;
  for (size_t y = 0; y < rows; ++y) {
    uint8_t* row = &indices[y * static_cast<size_t>(width)];
    runs.clear();
    for (int x = 0; x < width; ++x) {
      if (!runs.empty() && runs.back().value == row[x]) {
        ++runs.back().length;
      } else {
        runs.push_back({row[x], 1});
      }
    }
    // The shortest runs go first: a run only grows, so after the pass for length n
    // none is n long or shorter.
    for (int length = 1; length < shortest && runs.size() > 1; ++length) {
      merged.clear();
      for (size_t i = 0; i < runs.size(); ++i) {
        Run run = runs[i];
        const bool last = i + 1 == runs.size();
        if (run.length <= length && (!merged.empty() || !last)) {
          const Rgb6 own = At(palette, run.value);
          const bool into_previous = last || (!merged.empty() && Distance(At(palette, merged.back().value), own) <=
                                                                     Distance(At(palette, runs[i + 1].value), own));
          if (into_previous) {
            merged.back().length += run.length;
          } else {
            runs[i + 1].length += run.length;
          }
          continue;
        }
        if (!merged.empty() && merged.back().value == run.value) {
          merged.back().length += run.length;
        } else {
          merged.push_back(run);
        }
      }
      runs.swap(merged);
    }
    int x = 0;
    for (const Run& run : runs) {
      std::fill(row + x, row + x + run.length, run.value);
      x += run.length;
    }
  }
}

std::vector<Rgb6> FlowOrder(std::vector<Rgb6> colours) {
  const size_t n = colours.size();
  if (n < 4) return colours;
  auto far = [&](size_t a, size_t b) { return std::sqrt(static_cast<double>(Distance(colours[a], colours[b]))); };
  // A first loop: from the darkest colour always on to the nearest one not yet taken.
  std::vector<size_t> loop;
  std::vector<bool> taken(n, false);
  size_t at = 0;
  for (size_t i = 1; i < n; ++i) {
    if (Lightness(colours[i]) < Lightness(colours[at])) at = i;
  }
  for (size_t k = 0; k < n; ++k) {
    loop.push_back(at);
    taken[at] = true;
    size_t next = n;
    for (size_t i = 0; i < n; ++i) {
      if (!taken[i] && (next == n || far(at, i) < far(at, next))) next = i;
    }
    at = next;
  }
  // Then wherever two steps cross, the stretch between them is turned round (2-opt),
  // until no turn shortens the loop: what remains are short steps all the way round.
  for (int pass = 0; pass < 64; ++pass) {
    bool shorter = false;
    for (size_t i = 0; i + 2 < n; ++i) {
      for (size_t j = i + 2; j < n; ++j) {
        const size_t a = loop[i];
        const size_t b = loop[i + 1];
        const size_t c = loop[j];
        const size_t d = loop[(j + 1) % n];
        if (a == d) continue;
        if (far(a, c) + far(b, d) + 1e-9 < far(a, b) + far(c, d)) {
          std::reverse(loop.begin() + static_cast<std::ptrdiff_t>(i + 1),
                       loop.begin() + static_cast<std::ptrdiff_t>(j + 1));
          shorter = true;
        }
      }
    }
    if (!shorter) break;
  }
  std::vector<Rgb6> ordered;
  for (const size_t i : loop) ordered.push_back(colours[i]);
  return ordered;
}

}  // namespace tusk::tools
