#include "volume/rle_encoder.h"

#include <algorithm>
#include <array>
#include <utility>

#include "volume/rle.h"

namespace tusk::volume {

namespace {

constexpr uint32_t kLongestRun = 255;
constexpr uint32_t kRunBytes = 3;
constexpr uint32_t kLongestStream = 0xFFFF;  // L is a u16

// One item of the body: a literal byte (count 0) or a run of `count` copies of `value`.
struct RleItem {
  uint8_t value = 0;
  uint8_t count = 0;
  bool run = false;
};

uint32_t ItemBytes(const RleItem& item) { return item.run ? kRunBytes : 1; }

// Calls `each(value, count)` for every stretch of equal bytes, in order.
template <typename Each>
void ForEachRun(std::span<const uint8_t> data, Each each) {
  size_t i = 0;
  while (i < data.size()) {
    const uint8_t v = data[i];
    size_t n = 1;
    while (i + n < data.size() && data[i + n] == v) ++n;
    i += n;
    each(v, n);
  }
}

// The shortest body: runs of four or more (and every marker pixel) as runs, the rest
// as literals. A run of n splits into chunks of 255 and a remainder; a remainder of
// three or fewer non-marker pixels is cheapest (or as cheap) as literals.
std::vector<RleItem> ShortestItems(std::span<const uint8_t> data, uint8_t marker) {
  std::vector<RleItem> items;
  ForEachRun(data, [&](uint8_t v, size_t n) {
    while (n > 0) {
      const uint32_t chunk = n > kLongestRun ? kLongestRun : static_cast<uint32_t>(n);
      if (v == marker || chunk > kRunBytes) {
        items.push_back({v, static_cast<uint8_t>(chunk), true});
      } else {
        for (uint32_t k = 0; k < chunk; ++k) items.push_back({v, 0, false});
      }
      n -= chunk;
    }
  });
  return items;
}

uint32_t BodyBytes(const std::vector<RleItem>& items) {
  uint32_t total = 0;
  for (const RleItem& item : items) total += ItemBytes(item);
  return total;
}

// Grows the body by exactly `extra` bytes (1 or 2) without changing what it decodes to.
// Returns how many bytes it added: `extra`, 4 (two literals made runs, for extra 1),
// or 0 when nothing in the body allows it.
uint32_t FixRemainder(std::vector<RleItem>& items, uint8_t marker, uint32_t extra, uint32_t room) {
  // A run gives up `extra` of its pixels as literals: +extra.
  for (size_t i = 0; i < items.size(); ++i) {
    RleItem& item = items[i];
    if (item.run && item.value != marker && item.count > extra) {
      item.count = static_cast<uint8_t>(item.count - extra);
      const RleItem literal{item.value, 0, false};
      items.insert(items.begin() + static_cast<std::ptrdiff_t>(i), extra, literal);
      return extra;
    }
  }
  // A literal written as a run of one: +2 each.
  const uint32_t literals_needed = extra == 2 ? 1 : 2;
  if (literals_needed * 2 > room) return 0;
  uint32_t found = 0;
  for (const RleItem& item : items) found += item.run ? 0 : 1;
  if (found < literals_needed) return 0;
  uint32_t changed = 0;
  for (RleItem& item : items) {
    if (changed == literals_needed) break;
    if (!item.run) {
      item.run = true;
      item.count = 1;
      ++changed;
    }
  }
  return literals_needed * 2;
}

// Every way a stretch of `length` equal bytes can be written is some of them as
// literals (none when they are the marker), the rest as runs of at most 255: this many
// bytes for `literals` literals, at fewest.
uint32_t StretchBytes(size_t length, size_t literals) {
  return static_cast<uint32_t>(literals + kRunBytes * ((length - literals + kLongestRun - 1) / kLongestRun));
}

// The items of a body of exactly `body` bytes when any stream with `marker` has one
// (false when none has): for each stretch of equal bytes the number of literals that
// makes the fewest bytes of each remainder modulo 3 is found, the remainders are
// combined to the body's, and empty runs make up the rest. Found where the quicker
// padding of EncodeRle finds nothing, such as two equal literals that become one run.
bool ItemsOfExactly(std::span<const uint8_t> data, uint8_t marker, uint32_t body, std::vector<RleItem>& items) {
  constexpr uint32_t kNone = UINT32_MAX;
  struct Step {
    std::array<uint32_t, kRunBytes> bytes{kNone, kNone, kNone};  // fewest so far, by remainder
    std::array<uint8_t, kRunBytes> from{};                       // the remainder before this stretch
    std::array<uint16_t, kRunBytes> literals{};                  // this stretch's literals
  };
  std::vector<std::pair<uint8_t, size_t>> stretches;
  ForEachRun(data, [&](uint8_t v, size_t n) { stretches.emplace_back(v, n); });
  std::vector<Step> steps(stretches.size() + 1);
  steps[0].bytes[0] = 0;
  for (size_t k = 0; k < stretches.size(); ++k) {
    const auto [value, length] = stretches[k];
    // Past 257 literals, 255 more (same remainder) always cost more than they save.
    const size_t most = value == marker ? 0 : std::min<size_t>(length, kLongestRun + 2);
    for (size_t literals = 0; literals <= most; ++literals) {
      const uint32_t cost = StretchBytes(length, literals);
      for (uint32_t before = 0; before < kRunBytes; ++before) {
        if (steps[k].bytes[before] == kNone) continue;
        const uint32_t total = steps[k].bytes[before] + cost;
        const size_t after = (before + literals) % kRunBytes;
        if (total < steps[k + 1].bytes[after]) {
          steps[k + 1].bytes[after] = total;
          steps[k + 1].from[after] = static_cast<uint8_t>(before);
          steps[k + 1].literals[after] = static_cast<uint16_t>(literals);
        }
      }
    }
  }
  uint32_t remainder = body % kRunBytes;
  const uint32_t fewest = steps.back().bytes[remainder];
  if (fewest == kNone || fewest > body) return false;
  std::vector<uint16_t> literals(stretches.size());
  for (size_t k = stretches.size(); k > 0; --k) {
    literals[k - 1] = steps[k].literals[remainder];
    remainder = steps[k].from[remainder];
  }
  items.clear();
  for (size_t k = 0; k < stretches.size(); ++k) {
    const auto [value, length] = stretches[k];
    items.insert(items.end(), literals[k], RleItem{value, 0, false});
    for (size_t left = length - literals[k]; left > 0;) {
      const size_t count = std::min<size_t>(left, kLongestRun);
      items.push_back({value, static_cast<uint8_t>(count), true});
      left -= count;
    }
  }
  for (uint32_t k = 0; k < (body - fewest) / kRunBytes; ++k) items.push_back({0, 0, true});
  return true;
}

}  // namespace

uint8_t ChooseRleMarker(std::span<const uint8_t> data) {
  std::array<uint32_t, 256> counts{};
  for (const uint8_t b : data) ++counts[b];
  uint8_t best = 0;
  for (uint32_t v = 1; v < 256; ++v) {
    if (counts[v] < counts[best]) best = static_cast<uint8_t>(v);
  }
  return best;
}

uint32_t SmallestRleSize(std::span<const uint8_t> data, uint8_t marker) {
  uint64_t total = kRleHeaderBytes;
  ForEachRun(data, [&](uint8_t v, size_t n) {
    const uint64_t full = n / kLongestRun;
    const uint64_t rest = n % kLongestRun;
    total += full * kRunBytes;
    if (rest > 0) total += v == marker ? kRunBytes : (rest < kRunBytes ? rest : kRunBytes);
  });
  return total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
}

RleEncoding EncodeRle(std::span<const uint8_t> data, uint32_t size_bytes) {
  RleEncoding result;
  const uint8_t marker = ChooseRleMarker(data);
  result.smallest_bytes = SmallestRleSize(data, marker);
  if (size_bytes < kRleHeaderBytes || size_bytes > kLongestStream) {
    result.error = "a stream cannot be " + std::to_string(size_bytes) + " bytes long (3 to 65535)";
    return result;
  }
  if (result.smallest_bytes > size_bytes) {
    result.error = "needs at least " + std::to_string(result.smallest_bytes) + " bytes, " +
                   std::to_string(result.smallest_bytes - size_bytes) + " bytes over its " + std::to_string(size_bytes);
    return result;
  }
  std::vector<RleItem> items = ShortestItems(data, marker);
  uint32_t padding = size_bytes - result.smallest_bytes;
  const uint32_t remainder = padding % kRunBytes;
  if (remainder != 0) {
    const uint32_t added = FixRemainder(items, marker, remainder, padding);
    if (added != 0 && (padding - added) % kRunBytes == 0) {
      padding -= added;
    } else if (ItemsOfExactly(data, marker, size_bytes - kRleHeaderBytes, items)) {
      padding = 0;
    } else {
      result.error = "cannot be padded to exactly " + std::to_string(size_bytes) + " bytes";
      return result;
    }
  }
  for (uint32_t k = 0; k < padding / kRunBytes; ++k) items.push_back({0, 0, true});

  std::vector<uint8_t>& out = result.stream;
  out.reserve(size_bytes);
  out.push_back(marker);
  out.push_back(static_cast<uint8_t>(size_bytes & 0xFFu));
  out.push_back(static_cast<uint8_t>(size_bytes >> 8));
  for (const RleItem& item : items) {
    if (item.run) {
      out.push_back(marker);
      out.push_back(item.value);
      out.push_back(item.count);
    } else {
      out.push_back(item.value);
    }
  }
  if (out.size() != size_bytes || BodyBytes(items) + kRleHeaderBytes != size_bytes) {
    result.error = "internal: stream came out " + std::to_string(out.size()) + " bytes";
    out.clear();
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace tusk::volume
