/*
 * Builds the code page 437 to Unicode map once. iconv's IBM437 converter fills what it can, and a
 * console-data table fills the bytes still empty or left as controls. Printable ASCII stands in
 * when both fail. Any control left over is made 0, which the text screen shows as a blank cell.
 */
#include "platform/text/cp437.h"

#include <iconv.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/os/platform_notes.h"
#include "platform/text/gzip_file.h"

namespace tusk::platform {

namespace {

// Parses "0x" followed by hex digits, or "U+" followed by hex digits, at `text`.
bool ParseHex(std::string_view text, std::string_view prefix, uint32_t& value) {
  // At least one digit must follow the prefix.
  if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix) return false;
  value = 0;
  for (const char c : text.substr(prefix.size())) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    // Checked before multiplying: anything up to 0x10FFFF times 16 plus 15 still fits in 32 bits,
    // and anything larger has already failed.
    if (value > 0x10FFFFu) return false;
    value = value * 16 + digit;
  }
  return value <= 0x10FFFFu;
}

// The next blank-separated word of `line` from `at` on.
std::string_view NextWord(std::string_view line, size_t& at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
  // At the end of the line the word is empty, which ParseHex rejects.
  const size_t start = at;
  while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
  return line.substr(start, at - start);
}

Cp437Map Build() {
  Cp437Map map;
  std::string iconv_error;
  const bool from_iconv = ReadCp437FromIconv(map, iconv_error);
  std::string table_error;
  // The table is read even when iconv worked; it only fills the slots iconv left 0 or as controls.
  const bool from_table = CompleteCp437FromTable(kConsoleCp437Table, map, table_error);
  if (!from_iconv && !from_table) {
    PlatformNote("no code page 437 map (" + iconv_error + "; " + table_error + "): text shows printable ASCII only");
    for (char32_t c = 0x20; c < 0x7F; ++c) map.unicode[c] = c;
    map.source = "printable ASCII";
  }
  // What is still a control shows as a blank cell.
  for (char32_t& c : map.unicode) {
    if (IsControlCharacter(c)) c = 0;
  }
  return map;
}

}  // namespace

bool ReadCp437FromIconv(Cp437Map& map, std::string& error) {
  iconv_t converter = iconv_open("UTF-32LE", "IBM437");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    error = "iconv has no IBM437 converter";
    return false;
  }
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[8] = {};
    char* in_at = &in;
    char* out_at = reinterpret_cast<char*>(out);
    size_t in_left = 1;
    size_t out_left = sizeof out;
    // Resets the converter's state before each byte, so one failed conversion does not carry over
    // to the next.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const size_t result = iconv(converter, &in_at, &in_left, &out_at, &out_left);
    // Exactly 4 output bytes is one UTF-32 character. A byte the converter rejects, or turns into
    // more than one character, is left 0.
    const bool one_character = result != static_cast<size_t>(-1) && in_left == 0 && sizeof out - out_left == 4;
    map.unicode[static_cast<size_t>(b)] =
        one_character ? static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24)) : 0;
  }
  iconv_close(converter);
  map.source = "iconv IBM437";
  return true;
}

bool CompleteCp437FromTable(const std::string& path, Cp437Map& map, std::string& error) {
  std::vector<uint8_t> bytes;
  // At most 1 MiB after inflating.
  if (!ReadMaybeGzipFile(path, bytes, error, size_t{1} << 20)) return false;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  int entries = 0;
  size_t line_start = 0;
  while (line_start < text.size()) {
    size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    const std::string_view line = text.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    size_t at = 0;
    uint32_t byte = 0;
    uint32_t code = 0;
    // Range lines and anything else that is not "0xNN U+XXXX" are not needed here.
    if (!ParseHex(NextWord(line, at), "0x", byte) || byte > 0xFF) continue;
    if (!ParseHex(NextWord(line, at), "U+", code)) continue;
    // Counted even when the slot is kept, so a table that only confirms iconv's characters still
    // succeeds.
    ++entries;
    char32_t& slot = map.unicode[byte];
    // Once a slot holds a non-control character it is kept, so later lines for the same byte do
    // not replace it.
    if ((slot == 0 || IsControlCharacter(slot)) && !IsControlCharacter(code)) slot = code;
  }
  if (entries == 0) {
    error = path + ": no entries";
    return false;
  }
  map.source = map.source.empty() ? path : map.source + " + " + path;
  return true;
}

const Cp437Map& Cp437() {
  // A function-local static: built on the first call only, and C++ makes concurrent first calls
  // wait for that one build.
  static const Cp437Map kMap = Build();
  return kMap;
}

}  // namespace tusk::platform
