/*
 * Checks image files in four formats (PNG, JPEG, BMP and PCX) in three steps. ImageKindOf tells
 * the format from the first bytes, ReadImageHead reads the declared width and height, and
 * CheckImageBody walks the whole file for the kind it is told. The body check proves the structure
 * is whole and that the data is large enough for the pixels declared. Each problem comes back as
 * text beginning "is damaged:" or "cannot be read:", and an empty string means the check passed.
 * PNG pixel data is inflated through zlib in fixed pieces and never kept; the other formats are
 * checked by counting bytes and runs.
 */
#include "image_check.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>

namespace tusk::tools {

namespace {

// Big-endian readers for PNG and JPEG fields, little-endian ones for BMP and PCX; each reads a
// fixed 2 or 4 bytes with no bounds check.
uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The fixed eight-byte signature the PNG standard puts at the start of every PNG file.
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Builders for the three message forms: a file cut short, a damaged file, and a valid file of a
// kind not read.
std::string Cut(const char* what) { return std::string("is damaged: it ends inside its ") + what + " (cut short?)"; }
std::string Damaged(const std::string& what) { return "is damaged: " + what; }
std::string Unsupported(const std::string& what) { return "cannot be read: " + what; }

// ---- PNG ----

struct PngHead {
  // Only the head fields the checks use are kept; compression and filter method are tested in
  // place.
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 0;
  int colour = 0;
  int interlace = 0;
};

// Samples per pixel for each PNG colour type. ReadPngHead refuses other types before RowsOf uses
// this, so 0 is never multiplied in.
int PngChannels(int colour) {
  switch (colour) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

// The bit depths the PNG standard allows for each colour type.
bool PngDepthFits(int colour, int depth) {
  switch (colour) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

// Needs the 8-byte signature, the IHDR length and type (8), its 13 data bytes and its CRC (4). The
// signature itself is tested only by ImageKindOf.
std::string ReadPngHead(const std::vector<uint8_t>& b, PngHead& head) {
  if (b.size() < 8 + 8 + 13 + 4) return Cut("head");
  if (Be32(&b[8]) != 13 || Be32(&b[12]) != 0x49484452 /* IHDR */)
    return Damaged("it does not begin with its head (IHDR)");
  const uint8_t* h = &b[16];
  head.width = Be32(h);
  head.height = Be32(h + 4);
  head.depth = h[8];
  head.colour = h[9];
  head.interlace = h[12];
  // The PNG standard limits each dimension to 2^31 - 1.
  if (head.width == 0 || head.height == 0 || head.width > 0x7FFFFFFF || head.height > 0x7FFFFFFF) {
    return Damaged("it declares " + std::to_string(head.width) + " x " + std::to_string(head.height) + " pixels");
  }
  // The compression and filter methods must both be 0, and the interlace method must be 0 or 1.
  if (!PngDepthFits(head.colour, head.depth) || h[10] != 0 || h[11] != 0 || head.interlace > 1) {
    return Damaged("its head gives no kind of PNG image (colour type " + std::to_string(head.colour) + ", " +
                   std::to_string(head.depth) + " bits)");
  }
  return {};
}

// The rows the pixel data holds, as zlib gives them: each a filter byte, then its bytes.
struct PngRows {
  // One pair per pass that holds any pixels; `total` counts every row's filter byte too.
  std::vector<std::pair<uint64_t, uint64_t>> passes;  // rows, bytes a row (without its filter byte)
  uint64_t total = 0;
};

// Computes the exact number of inflated bytes the declared image needs. For 320 x 200 with colour
// type 3 at 8 bits, a row is 320 bytes plus a filter byte, so total = 200 * 321 = 64200.
PngRows RowsOf(const PngHead& head) {
  PngRows rows;
  const uint64_t bits = static_cast<uint64_t>(PngChannels(head.colour)) * static_cast<uint64_t>(head.depth);
  auto add = [&](uint64_t width, uint64_t height) {
    if (width == 0 || height == 0) return;
    const uint64_t bytes = (width * bits + 7) / 8;
    rows.passes.emplace_back(height, bytes);
    rows.total += height * (bytes + 1);
  };
  if (head.interlace == 0) {
    add(head.width, head.height);
  } else {
    // The Adam7 passes' first column and row and their steps.
    constexpr int kX[7] = {0, 4, 0, 2, 0, 1, 0};
    constexpr int kY[7] = {0, 0, 4, 0, 2, 0, 1};
    constexpr int kDx[7] = {8, 8, 4, 4, 2, 2, 1};
    constexpr int kDy[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int p = 0; p < 7; ++p) {
      // Counts the columns and rows a pass touches. For width 5 in pass 1 (start 4, step 8) that
      // is (5 - 4 + 7) / 8 = 1, and a pass with none is dropped by add().
      const uint64_t w = head.width > static_cast<uint32_t>(kX[p]) ? (head.width - kX[p] + kDx[p] - 1) / kDx[p] : 0;
      const uint64_t h = head.height > static_cast<uint32_t>(kY[p]) ? (head.height - kY[p] + kDy[p] - 1) / kDy[p] : 0;
      add(w, h);
    }
  }
  return rows;
}

// The most deflate expands: 258 bytes from each 2-bit code, ~1032 to 1.
constexpr uint64_t kLargestDeflateRatio = 1032;

std::string CheckPng(const std::vector<uint8_t>& b) {
  PngHead head;
  if (std::string error = ReadPngHead(b, head); !error.empty()) return error;
  const PngRows rows = RowsOf(head);
  // Every chunk whole and as its checksum says; the palette where the image needs one;
  // the pixel data in one run of IDAT chunks; the end chunk last.
  size_t at = 8;
  bool palette = false;
  bool ended = false;
  int idat_runs = 0;
  bool in_idat = false;
  uint64_t packed = 0;
  std::vector<std::pair<size_t, size_t>> idat;  // where each IDAT's data is
  while (!ended) {
    // Twelve bytes are the least a chunk takes: its length, type and CRC.
    if (b.size() - at < 12) return Cut(at == 8 ? "head" : "chunks");
    const uint32_t length = Be32(&b[at]);
    const uint32_t type = Be32(&b[at + 4]);
    // Written against the bytes left rather than as at + 12 + length, so the sum cannot overflow.
    if (length > 0x7FFFFFFF || length > b.size() - at - 12) return Cut("chunks");
    // The CRC covers the type and the data, as the PNG standard defines it.
    const uint32_t crc = static_cast<uint32_t>(::crc32(::crc32(0, nullptr, 0), &b[at + 4], length + 4));
    if (crc != Be32(&b[at + 8 + length])) {
      std::string name;
      // Non-letter bytes of the type are shown as '?' in the message.
      for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(b[at + 4 + i]);
        name += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '?';
      }
      return Damaged("its " + name + " chunk is not as its checksum says");
    }
    const bool is_idat = type == 0x49444154;
    if (is_idat) {
      // A run starts each time an IDAT follows a chunk of another type, so IDAT, tEXt, IDAT counts
      // as two runs.
      if (!in_idat) ++idat_runs;
      idat.emplace_back(at + 8, length);
      packed += length;
    }
    in_idat = is_idat;
    switch (type) {
      case 0x504C5445:  // PLTE
        if (idat_runs > 0 || palette) return Damaged("its palette comes after its pixels, or twice");
        // A palette is 1 to 256 entries of three bytes each, and a paletted image has at most
        // 2^depth of them: depth 4 allows at most 48 bytes.
        if (length == 0 || length % 3 != 0 || length / 3 > 256 ||
            (head.colour == 3 && length / 3 > (1u << head.depth))) {
          return Damaged("its palette has a length no palette has (" + std::to_string(length) + " bytes)");
        }
        if (head.colour == 0 || head.colour == 4) return Damaged("a greyscale image with a palette");
        palette = true;
        break;
      case 0x49454E44:  // IEND
        ended = true;
        break;
      case 0x49484452:  // IHDR
        if (at != 8) return Damaged("it has a second head (IHDR)");
        break;
      default:
        // Another critical chunk (upper case first letter) is one no reader may skip.
        if (!is_idat && (b[at + 4] & 0x20) == 0) return Damaged("it holds a critical chunk no PNG reader knows");
        break;
    }
    at += 12 + length;
  }
  if (head.colour == 3 && !palette) return Damaged("it is a paletted image without a palette (no PLTE chunk)");
  if (idat_runs == 0) return Damaged("it holds no pixel data (no IDAT chunk)");
  if (idat_runs > 1) return Damaged("its pixel data is broken up by other chunks");
  // Bounds the work before inflating: 100 packed bytes can claim at most 1032 * 100 + 64 = 103264
  // bytes of rows.
  if (rows.total > kLargestDeflateRatio * packed + 64) {
    return Damaged("it declares " + std::to_string(head.width) + " x " + std::to_string(head.height) +
                   " pixels, more than its " + std::to_string(packed) + " bytes of pixel data can hold");
  }
  // The pixel data inflated (a piece at a time, never kept) to exactly the rows the head
  // declares, each led by a filter byte of a filter that exists.
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw std::bad_alloc();
  // One 64 KiB buffer is reused for every piece; what it holds is only counted.
  std::array<uint8_t, 1 << 16> out{};
  uint64_t produced = 0;
  size_t pass = 0;
  // Together with `pass` and `left_in_row`, this tracks the position in the row structure across
  // buffer refills and IDAT boundaries.
  uint64_t rows_left = rows.passes.empty() ? 0 : rows.passes[0].first;
  uint64_t left_in_row = 0;  // 0: the next byte is a filter byte
  int status = Z_OK;
  std::string error;
  // Each IDAT is fed in turn. The inner loop keeps inflating while input remains, or while the
  // last call filled the buffer and more may be pending.
  for (size_t piece = 0; piece < idat.size() && status != Z_STREAM_END && error.empty(); ++piece) {
    zs.next_in = const_cast<Bytef*>(&b[idat[piece].first]);
    zs.avail_in = static_cast<uInt>(idat[piece].second);
    while (error.empty() && status != Z_STREAM_END && (zs.avail_in > 0 || zs.avail_out == 0)) {
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      status = inflate(&zs, Z_NO_FLUSH);
      if (status == Z_MEM_ERROR) {
        inflateEnd(&zs);
        throw std::bad_alloc();
      }
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        error = Damaged("its pixel data cannot be inflated (" + std::string(zs.msg != nullptr ? zs.msg : "zlib") + ")");
        break;
      }
      const size_t got = out.size() - zs.avail_out;
      // Stops as soon as the output passes the declared total, so an oversized stream is never
      // inflated to its end.
      if (produced + got > rows.total) {
        error = Damaged("its pixel data holds more than the rows its head declares");
        break;
      }
      for (size_t i = 0; i < got;) {
        if (left_in_row == 0) {
          while (rows_left == 0) rows_left = rows.passes[++pass].first;
          // PNG defines filter types 0 to 4.
          if (out[i] > 4) {
            error = Damaged("a row of its pixels has a filter no PNG has (" + std::to_string(out[i]) + ")");
            break;
          }
          left_in_row = rows.passes[pass].second;
          --rows_left;
          ++i;
        } else {
          // Row bytes after the filter byte are skipped in bulk, as many as both the row and the
          // buffer hold.
          const uint64_t take = std::min<uint64_t>(left_in_row, got - i);
          left_in_row -= take;
          i += static_cast<size_t>(take);
        }
      }
      produced += got;
      // Z_BUF_ERROR with no input left means this piece is used up and the next IDAT is needed.
      if (status == Z_BUF_ERROR && zs.avail_in == 0) break;  // wants the next piece
    }
  }
  inflateEnd(&zs);
  if (!error.empty()) return error;
  // The stream must both reach its end and give exactly the declared byte count; fewer bytes mean
  // missing rows.
  if (status != Z_STREAM_END || produced != rows.total) {
    return Damaged("its pixel data holds " + std::to_string(produced) + " of the " + std::to_string(rows.total) +
                   " bytes its " + std::to_string(head.height) + " rows need");
  }
  return {};
}

// ---- JPEG ----

struct JpegFrame {
  // `marker` keeps which frame marker was read, which later tells lossless frames (0xC3) apart.
  bool seen = false;
  int marker = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  struct Component {
    int id = 0;
    int h = 1;
    int v = 1;
    int table = 0;
  };
  std::vector<Component> components;
};

// Start-of-frame markers are 0xC0 to 0xCF, except 0xC4 (Huffman tables), 0xC8 (reserved) and 0xCC
// (arithmetic conditioning).
bool IsSof(int m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// `s` points past the segment length. After a precision byte come height, width, a component count
// and three bytes per component, so three components need length 6 + 9 = 15.
std::string ReadFrame(const uint8_t* s, size_t length, int marker, JpegFrame& frame) {
  if (length < 6) return Damaged("its frame head is too short");
  frame.seen = true;
  frame.marker = marker;
  frame.height = Be16(s + 1);
  frame.width = Be16(s + 3);
  const int count = s[5];
  if (count < 1 || count > 4 || length != 6u + 3u * static_cast<size_t>(count)) {
    return Damaged("its frame head gives " + std::to_string(count) + " components");
  }
  for (int i = 0; i < count; ++i) {
    JpegFrame::Component c;
    c.id = s[6 + 3 * i];
    c.h = s[7 + 3 * i] >> 4;
    c.v = s[7 + 3 * i] & 15;
    c.table = s[8 + 3 * i];
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.table > 3) return Damaged("its frame head is malformed");
    frame.components.push_back(c);
  }
  return {};
}

// Walks segments from just past the start marker until the first frame head, and stops early at a
// scan start, an end marker or an impossible length. A segment length counts its own two bytes, so
// `at` moves by 1 + length past the marker byte and the segment.
std::string ReadJpegHead(const std::vector<uint8_t>& b, JpegFrame& frame) {
  // The head is read as the walk reads it, up to the frame head.
  size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return Damaged("a marker is missing where one belongs");
    while (at < b.size() && b[at] == 0xFF) ++at;
    if (at + 3 > b.size()) break;
    const int m = b[at];
    const size_t length = Be16(&b[at + 1]);
    if (m == 0xD9 || m == 0xDA) break;
    if (length < 2 || length > b.size() - at - 1) break;
    if (IsSof(m)) return ReadFrame(&b[at + 3], length - 2, m, frame);
    at += 1 + length;
  }
  return frame.seen ? std::string() : Cut("head");
}

// Walks every segment up to the end marker. It checks frame, table and scan heads, measures each
// scan's data, and finally compares the data size with the least the declared frame needs.
std::string CheckJpeg(const std::vector<uint8_t>& b) {
  JpegFrame frame;
  std::array<bool, 4> tables{};
  size_t at = 2;  // past the start marker
  int scans = 0;
  uint64_t entropy = 0;  // bytes of picture data
  for (;;) {
    if (at >= b.size()) return Cut(scans == 0 ? "head" : "picture data");
    if (b[at] != 0xFF) return Damaged("a marker is missing where one belongs");
    while (at < b.size() && b[at] == 0xFF) ++at;  // fill bytes
    if (at >= b.size()) return Cut("picture data");
    const int m = b[at++];
    if (m == 0xD9) break;  // the end
    // A second start marker, a stuffed 0x00 or a restart marker outside picture data cannot stand
    // here; 0x01 takes no length and is skipped.
    if (m == 0xD8 || m == 0x00 || (m >= 0xD0 && m <= 0xD7)) return Damaged("a marker stands where none may");
    if (m == 0x01) continue;
    if (b.size() - at < 2) return Cut("head");
    const size_t length = Be16(&b[at]);
    if (length < 2) return Damaged("a segment of its head has no length");
    if (length > b.size() - at) return Cut(scans == 0 ? "head" : "picture data");
    const uint8_t* s = &b[at + 2];
    const size_t n = length - 2;
    at += length;
    if (IsSof(m)) {
      if (frame.seen) return Damaged("it has two frame heads");
      // Only Huffman-coded frames (baseline, extended, progressive, lossless) are read.
      if (m != 0xC0 && m != 0xC1 && m != 0xC2 && m != 0xC3) {
        return Unsupported("it is a JPEG of a kind (arithmetic or hierarchical coding) that is not read");
      }
      if (std::string error = ReadFrame(s, n, m, frame); !error.empty()) return error;
      if (frame.width == 0) return Damaged("its frame head gives no width");
      // A height of 0 means the height comes later in a DNL segment.
      if (frame.height == 0) return Unsupported("it gives its height after its picture data (DNL), which is not read");
    } else if (m == 0xDB) {
      // Each quantisation table is one precision-and-id byte, then 64 bytes at 8-bit precision or
      // 128 at 16-bit; `tables` records which ids were given.
      for (size_t i = 0; i < n;) {
        const int precision = s[i] >> 4;
        const int id = s[i] & 15;
        const size_t size = 1 + (precision == 0 ? 64 : 128);
        if (precision > 1 || id > 3 || size > n - i) return Damaged("its quantisation tables are malformed");
        tables[static_cast<size_t>(id)] = true;
        i += size;
      }
    } else if (m == 0xC4) {
      // Each Huffman table is a class-and-id byte and 16 code-length counts, followed by as many
      // symbols as the counts add up to.
      for (size_t i = 0; i < n;) {
        if (n - i < 17 || (s[i] >> 4) > 1 || (s[i] & 15) > 3) return Damaged("its Huffman tables are malformed");
        size_t symbols = 0;
        for (size_t k = 1; k <= 16; ++k) symbols += s[i + k];
        if (symbols > 256 || symbols > n - i - 17) return Damaged("its Huffman tables are malformed");
        i += 17 + symbols;
      }
    } else if (m == 0xDA) {
      if (!frame.seen) return Damaged("its picture data comes before its frame head");
      // A scan head is a count, two bytes per component and three closing bytes, so n = 4 + 2 *
      // count.
      const int count = n >= 1 ? s[0] : 0;
      if (count < 1 || count > 4 || n != 4u + 2u * static_cast<size_t>(count))
        return Damaged("a scan head is malformed");
      for (int i = 0; i < count; ++i) {
        bool found = false;
        for (const JpegFrame::Component& c : frame.components) {
          if (c.id != s[1 + 2 * i]) continue;
          found = true;
          // Lossless frames use no quantisation tables, so only other frames need the table each
          // component names.
          if (frame.marker != 0xC3 && !tables[static_cast<size_t>(c.table)]) {
            return Damaged("it uses a quantisation table it never gives");
          }
        }
        if (!found) return Damaged("a scan names a component the frame does not have");
      }
      ++scans;
      // The picture data runs to the next marker other than a restart; 0xFF 0x00 is a
      // 0xFF byte of it.
      const size_t start = at;
      // Inside scan data, 0xFF 0x00 and restart markers are part of it and repeated 0xFF bytes are
      // fill; any other marker ends the scan.
      while (at < b.size()) {
        if (b[at] != 0xFF) {
          ++at;
          continue;
        }
        if (at + 1 >= b.size()) break;
        const uint8_t next = b[at + 1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
          at += 2;
        } else if (next == 0xFF) {
          ++at;
        } else {
          break;
        }
      }
      entropy += at - start;
      // The data must end at a marker pair, not at the end of the file.
      if (at + 1 >= b.size()) return Cut("picture data");
    }
    // Anything else (application data, comments, restart intervals) is passed over.
  }
  if (!frame.seen || scans == 0) return Damaged("it ends before any picture data");
  // Each block of 8 x 8 samples takes at least a bit of picture data (each sample of a
  // lossless one): a file holding less than that is missing most of its picture.
  int most_h = 1;
  int most_v = 1;
  for (const JpegFrame::Component& c : frame.components) {
    most_h = std::max(most_h, c.h);
    most_v = std::max(most_v, c.v);
  }
  // Sums the least bits each component needs, with its sample size scaled by its sampling factors
  // against the largest ones. For 640 x 480 with Y at 2x2 and chroma at 1x1, that is 4800 + 1200 +
  // 1200 = 7200 blocks, so at least 900 bytes.
  uint64_t least_bits = 0;
  for (const JpegFrame::Component& c : frame.components) {
    const uint64_t w =
        (uint64_t{frame.width} * static_cast<uint64_t>(c.h) + most_h - 1) / static_cast<uint64_t>(most_h);
    const uint64_t h =
        (uint64_t{frame.height} * static_cast<uint64_t>(c.v) + most_v - 1) / static_cast<uint64_t>(most_v);
    least_bits += frame.marker == 0xC3 ? w * h : ((w + 7) / 8) * ((h + 7) / 8);
  }
  if (entropy * 8 < least_bits) {
    return Damaged("it declares " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
                   " pixels, more than its " + std::to_string(entropy) + " bytes of picture data can hold");
  }
  return {};
}

// ---- BMP ----

struct BmpHead {
  // `offset` is where the pixels begin in the file, and `header` is the size of the information
  // head after the 14-byte file head.
  uint32_t offset = 0;
  uint32_t header = 0;
  int64_t width = 0;
  int64_t height = 0;  // negative: rows from the top
  int bits = 0;
  uint32_t compression = 0;
  uint32_t colours = 0;
};

std::string ReadBmpHead(const std::vector<uint8_t>& b, BmpHead& head) {
  // The 14-byte file head and the smallest (12-byte) information head.
  if (b.size() < 14 + 12) return Cut("head");
  head.offset = Le32(&b[10]);
  head.header = Le32(&b[14]);
  int planes = 0;
  // The 12-byte head has 16-bit dimensions and no compression or colour count; the larger heads
  // have 32-bit signed ones and both fields.
  if (head.header == 12) {
    head.width = Le16(&b[18]);
    head.height = static_cast<int16_t>(Le16(&b[20]));
    planes = Le16(&b[22]);
    head.bits = Le16(&b[24]);
  } else if (head.header == 40 || head.header == 52 || head.header == 56 || head.header == 64 || head.header == 108 ||
             head.header == 124) {
    if (b.size() < 14 + size_t{head.header}) return Cut("head");
    head.width = static_cast<int32_t>(Le32(&b[18]));
    head.height = static_cast<int32_t>(Le32(&b[22]));
    planes = Le16(&b[26]);
    head.bits = Le16(&b[28]);
    head.compression = Le32(&b[30]);
    head.colours = Le32(&b[46]);
  } else {
    return Damaged("its head is of no size a BMP head has (" + std::to_string(head.header) + " bytes)");
  }
  // Width must be at least 1. Height may have either sign but not 0, and INT32_MIN is refused.
  if (head.width < 1 || head.height == 0 || head.height == INT32_MIN) {
    return Damaged("it declares " + std::to_string(head.width) + " x " + std::to_string(head.height) + " pixels");
  }
  if (planes != 1) return Damaged("its head gives " + std::to_string(planes) + " planes");
  return {};
}

std::string CheckBmp(const std::vector<uint8_t>& b) {
  BmpHead head;
  if (std::string error = ReadBmpHead(b, head); !error.empty()) return error;
  const int bits = head.bits;
  const uint32_t c = head.compression;
  // Plain means uncompressed, or bit fields at 16 or 32 bits; run-length means RLE8 at 8 bits or
  // RLE4 at 4 bits.
  const bool plain = c == 0 || (c == 3 && (bits == 16 || bits == 32));
  const bool rle = (c == 1 && bits == 8) || (c == 2 && bits == 4);
  if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) || !(plain || rle)) {
    return Unsupported("it is a BMP of a kind (" + std::to_string(bits) + " bits, compression " + std::to_string(c) +
                       ") that is not read");
  }
  if (rle && head.height < 0) return Damaged("a run-length BMP given from the top");
  // The palette, between the head (and its colour masks) and the pixels.
  size_t palette_at = 14 + size_t{head.header} + (head.header == 40 && c == 3 ? 12 : 0);
  if (bits <= 8) {
    const uint64_t most = uint64_t{1} << bits;
    const uint64_t colours = head.colours == 0 ? most : head.colours;
    if (colours > most) return Damaged("its palette has more colours than its pixels can name");
    // A colour count of 0 means 2^bits. Entries take 3 bytes with the 12-byte head and 4
    // otherwise, so 8 bits with a 40-byte head puts the pixels at 14 + 40 + 1024 = 1078 at the
    // earliest.
    palette_at += static_cast<size_t>(colours) * (head.header == 12 ? 3 : 4);
  }
  if (head.offset < palette_at || head.offset > b.size()) return Damaged("its pixels do not begin after its palette");
  const uint64_t rows = static_cast<uint64_t>(head.height < 0 ? -head.height : head.height);
  const uint64_t width = static_cast<uint64_t>(head.width);
  // Rows are padded to four bytes: 10 pixels at 24 bits is 240 bits, giving (240 + 31) / 32 * 4 =
  // 32 bytes.
  const uint64_t row_bytes = (width * static_cast<uint64_t>(bits) + 31) / 32 * 4;
  const uint64_t held = b.size() - head.offset;
  if (plain) {
    if (row_bytes * rows > held) {
      return Damaged("it holds " + std::to_string(held) + " of the " + std::to_string(row_bytes * rows) +
                     " bytes its pixels need");
    }
    return {};
  }
  // Run-length pixels: every run inside its row and the picture, to the end mark, and
  // every pixel drawn (one passed over is left to the decoder to make up).
  size_t at = head.offset;
  uint64_t x = 0;
  uint64_t y = 0;
  uint64_t drawn = 0;
  for (;;) {
    if (b.size() - at < 2) return Cut("pixels");
    const uint8_t count = b[at];
    const uint8_t code = b[at + 1];
    at += 2;
    if (count > 0) {
      if (y >= rows || x + count > width) return Damaged("a run of its pixels reaches past the picture");
      x += count;
      drawn += count;
    } else if (code == 0) {
      x = 0;
      ++y;
    } else if (code == 1) {
      break;
    } else if (code == 2) {
      if (b.size() - at < 2) return Cut("pixels");
      x += b[at];
      y += b[at + 1];
      at += 2;
      if (x > width || y > rows) return Damaged("a jump of its pixels reaches past the picture");
    } else {
      // A literal run takes a byte per pixel in RLE8 and two pixels per byte in RLE4, padded to an
      // even length: RLE4 code 5 takes 3 bytes, padded to 4.
      const size_t bytes = c == 1 ? code : (code + 1u) / 2;
      const size_t padded = (bytes + 1) & ~size_t{1};
      if (y >= rows || x + code > width) return Damaged("a run of its pixels reaches past the picture");
      if (b.size() - at < padded) return Cut("pixels");
      at += padded;
      x += code;
      drawn += code;
    }
  }
  // Jumps and early line ends draw nothing, so any picture using them fails here.
  if (drawn != width * rows) {
    return Damaged("its run-length pixels leave " + std::to_string(width * rows - drawn) + " of its " +
                   std::to_string(width * rows) + " pixels undrawn");
  }
  return {};
}

// ---- PCX ----

struct PcxHead {
  // `line_bytes` is the bytes in each plane of a scan line; width and height come from the head's
  // bounds.
  int bits = 0;
  int planes = 0;
  uint32_t line_bytes = 0;
  bool compressed = true;
  int64_t width = 0;
  int64_t height = 0;
};

// The head is 128 bytes; each dimension is its maximum minus its minimum plus one.
std::string ReadPcxHead(const std::vector<uint8_t>& b, PcxHead& head) {
  if (b.size() < 128) return Cut("head");
  head.compressed = b[2] == 1;
  head.bits = b[3];
  head.width = int64_t{Le16(&b[8])} - Le16(&b[4]) + 1;
  head.height = int64_t{Le16(&b[10])} - Le16(&b[6]) + 1;
  head.planes = b[65];
  head.line_bytes = Le16(&b[66]);
  if (head.width < 1 || head.height < 1) {
    return Damaged("it declares " + std::to_string(head.width) + " x " + std::to_string(head.height) + " pixels");
  }
  return {};
}

std::string CheckPcx(const std::vector<uint8_t>& b) {
  PcxHead head;
  if (std::string error = ReadPcxHead(b, head); !error.empty()) return error;
  // `kind` packs planes above bits, so 0x0308 is three planes of eight bits; only the eight pairs
  // listed here are read.
  const int kind = head.planes << 8 | head.bits;
  if (kind != 0x0308 && kind != 0x0108 && kind != 0x0104 && kind != 0x0102 && kind != 0x0101 && kind != 0x0401 &&
      kind != 0x0301 && kind != 0x0201) {
    return Unsupported("it is a PCX image of a kind (" + std::to_string(head.planes) + " planes of " +
                       std::to_string(head.bits) + " bits) that is not read");
  }
  // A scan line across all planes must hold width * bits * planes bits, rounded up to bytes.
  const uint64_t line = uint64_t{head.line_bytes} * static_cast<uint64_t>(head.planes);
  if (line <
      (static_cast<uint64_t>(head.width) * static_cast<uint64_t>(head.bits) * static_cast<uint64_t>(head.planes) + 7) /
          8) {
    return Damaged("its rows are shorter than its width");
  }
  // A 256-colour image keeps its palette in the last 769 bytes, after a mark (12).
  size_t end = b.size();
  if (kind == 0x0108) {
    if (b.size() < 128 + 769 || b[b.size() - 769] != 12) return Damaged("its palette is missing from its end");
    end = b.size() - 769;
  }
  const uint64_t rows = static_cast<uint64_t>(head.height);
  if (!head.compressed) {
    // Uncompressed rows must all fit between the head and the end (or the palette).
    if (line * rows > end - 128) return Cut("pixels");
    return {};
  }
  // Run-length rows: each whole, no run reaching into the next.
  size_t at = 128;
  for (uint64_t y = 0; y < rows; ++y) {
    for (uint64_t i = 0; i < line;) {
      if (at >= end) return Cut("pixels");
      const uint8_t v = b[at++];
      uint64_t run = 1;
      if (v >= 0xC0) {
        run = v & 0x3F;
        if (at >= end) return Cut("pixels");
        ++at;
      }
      if (i + run > line) return Damaged("a run of its pixels reaches into the next row");
      i += run;
    }
  }
  return {};
}

}  // namespace

// Tests only the leading bytes. For PCX these are the 0x0A mark, a version up to 5, an encoding of
// 0 or 1, and bits of 1, 2, 4 or 8. With no match it returns false and leaves `kind` unchanged.
bool ImageKindOf(const std::vector<uint8_t>& bytes, ImageKind& kind) {
  const size_t n = bytes.size();
  if (n >= 8 && std::equal(kPngSignature, kPngSignature + 8, bytes.begin())) {
    kind = ImageKind::Png;
  } else if (n >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    kind = ImageKind::Jpeg;
  } else if (n >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    kind = ImageKind::Bmp;
  } else if (n >= 4 && bytes[0] == 0x0A && bytes[1] <= 5 && bytes[2] <= 1 &&
             (bytes[3] == 1 || bytes[3] == 2 || bytes[3] == 4 || bytes[3] == 8)) {
    kind = ImageKind::Pcx;
  } else {
    return false;
  }
  return true;
}

// Reads only the head of the given kind. On any error the result keeps the kind, with width and
// height 0.
std::string ReadImageHead(const std::vector<uint8_t>& bytes, ImageKind kind, ImageHead& head) {
  head = ImageHead{};
  head.kind = kind;
  std::string error;
  switch (kind) {
    case ImageKind::Png: {
      PngHead png;
      error = ReadPngHead(bytes, png);
      head.width = png.width;
      head.height = png.height;
      break;
    }
    case ImageKind::Jpeg: {
      JpegFrame frame;
      error = ReadJpegHead(bytes, frame);
      head.width = frame.width;
      head.height = frame.height;
      break;
    }
    case ImageKind::Bmp: {
      BmpHead bmp;
      error = ReadBmpHead(bytes, bmp);
      head.width = bmp.width;
      // A negative BMP height (rows from the top) is reported as its size.
      head.height = bmp.height < 0 ? -bmp.height : bmp.height;
      break;
    }
    case ImageKind::Pcx: {
      PcxHead pcx;
      error = ReadPcxHead(bytes, pcx);
      head.width = pcx.width;
      head.height = pcx.height;
      break;
    }
  }
  if (!error.empty()) head = ImageHead{kind, 0, 0};
  return error;
}

// An empty result means the body passed every check for its kind.
std::string CheckImageBody(const std::vector<uint8_t>& bytes, ImageKind kind) {
  switch (kind) {
    case ImageKind::Png: return CheckPng(bytes);
    case ImageKind::Jpeg: return CheckJpeg(bytes);
    case ImageKind::Bmp: return CheckBmp(bytes);
    case ImageKind::Pcx: return CheckPcx(bytes);
  }
  return {};
}

}  // namespace tusk::tools
