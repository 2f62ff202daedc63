/*
 * Reads and writes the manifest text. ParseManifest works line by line: it drops a leading UTF-8
 * byte order mark and a trailing CR, and skips blank and '#' lines. Each remaining line must hold
 * an entry number, a file name and optional key=value words, and every entry must end up named
 * exactly once. FormatManifest writes the same form back in entry order, with headers in lowercase
 * hex. WithoutStream edits the raw text rather than reparsing, so comments and layout survive.
 * Visible escapes words quoted in errors.
 */
#include "volume_folder/manifest.h"

#include <sstream>

namespace tusk::volume_folder {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Accepts both letter cases; -1 marks a character that is not a hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHeader(const std::string& text, std::array<uint8_t, volume::kPictureHeaderBytes>& header) {
  // Exactly two digits per header byte, no more and no fewer.
  if (text.size() != 2 * header.size()) return false;
  for (size_t i = 0; i < header.size(); ++i) {
    const int hi = HexValue(text[2 * i]);
    const int lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // High digit first: "0a1B" gives 0x0a then 0x1b.
    header[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return true;
}

bool ParseNumber(const std::string& text, int& value) {
  // One to three digits, so the largest value is 999; there is no sign and no overflow.
  if (text.empty() || text.size() > 3) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// A file's name in the manifest's own directory: never a path that leads elsewhere.
bool IsNameInDirectory(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// A word as the error shows it: bytes that show as nothing, or as something else (a
// control character, a byte of a character beyond ASCII), written as \xNN.
std::string Visible(const std::string& word) {
  std::string out;
  for (const char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    // A backslash is escaped too, so a literal "\x41" typed in a word cannot be mistaken for an
    // escape.
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      out += c;
    } else {
      // For example, a tab shows as \x09, and UTF-8 "é" as \xC3\xA9.
      out += "\\x";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 15];
    }
  }
  return out;
}

std::string NotANameText(int line, const std::string& name) {
  return "line " + std::to_string(line) + ": \"" + Visible(name) + "\" is not the name of a file in the directory";
}

// The mark some editors write at the start of a UTF-8 file: it says nothing here.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

std::string FormatManifest(const Manifest& manifest) {
  std::string out =
      "# tusk volume manifest: written by tusk-vol extract, read by tusk-vol build.\n"
      "# <entry> <file> [header=<4 bytes in hex>] [stream=<run-length stream as found>] "
      "[palette=<palette entry it is shown in>]\n";
  // Empty slots are skipped, so a partial manifest still formats.
  for (int entry = 1; entry <= volume::kEntryCount; ++entry) {
    const auto& item = manifest.entries[static_cast<size_t>(entry - 1)];
    if (!item) continue;
    out += std::to_string(entry) + " " + item->file;
    if (item->header) {
      out += " header=";
      // Two lowercase hex digits per byte, high nibble first: 0xA5 is written as "a5".
      for (const uint8_t b : *item->header) {
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 15];
      }
    }
    if (!item->stream.empty()) out += " stream=" + item->stream;
    // Palette 0 means none was given, so it is left out, matching how ParseManifest leaves it.
    if (item->palette != 0) out += " palette=" + std::to_string(item->palette);
    out += "\n";
  }
  return out;
}

std::string WithoutStream(const std::string& text, int entry) {
  std::string out;
  std::istringstream lines(text);
  std::string line;
  const std::string number = std::to_string(entry);
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    // The mark is stripped only for this comparison; the line itself is copied unchanged.
    if (first.rfind(kByteOrderMark, 0) == 0) first.erase(0, sizeof kByteOrderMark - 1);
    if (first == number) {
      // The match includes the leading space; the erase runs up to the next space, tab or CR, so a
      // CRLF line keeps its CR. For example, "3 a.png stream=a.rle palette=2" becomes "3 a.png
      // palette=2".
      const size_t at = line.find(" stream=");
      if (at != std::string::npos) {
        const size_t end = line.find_first_of(" \t\r", at + 1);
        line.erase(at, end == std::string::npos ? std::string::npos : end - at);
      }
    }
    out += line;
    // A text that did not end in a newline still does not, and one that did still does.
    if (!lines.eof()) out += "\n";
  }
  return out;
}

bool ParseManifest(const std::string& text, Manifest& manifest, std::string& error) {
  manifest = Manifest{};
  const bool marked = text.rfind(kByteOrderMark, 0) == 0;
  // The mark is recognised only at the very start of the text.
  std::istringstream lines(marked ? text.substr(sizeof kByteOrderMark - 1) : text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    // Only whole lines are comments; a '#' after an entry's words is read as a word without '='
    // and refused.
    if (start == std::string::npos || line[start] == '#') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    int entry = 0;
    // `number` counts blank and comment lines too, so errors give the line an editor shows.
    if (!ParseNumber(word, entry) || !volume::IsEntryNumber(entry)) {
      error = "line " + std::to_string(number) + ": \"" + Visible(word) + "\" is not an entry number 1 to 17";
      return false;
    }
    auto& slot = manifest.entries[static_cast<size_t>(entry - 1)];
    if (slot) {
      error = "line " + std::to_string(number) + ": entry " + std::to_string(entry) + " is named twice";
      return false;
    }
    ManifestEntry item;
    // Names are split on whitespace, so a file name cannot contain spaces.
    if (!(words >> item.file)) {
      error = "line " + std::to_string(number) + ": entry " + std::to_string(entry) + " names no file";
      return false;
    }
    if (!IsNameInDirectory(item.file)) {
      error = NotANameText(number, item.file);
      return false;
    }
    // Options may come in any order; a key given twice keeps its last value.
    while (words >> word) {
      const size_t eq = word.find('=');
      const std::string key = word.substr(0, eq);
      const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
      // A word with no '=' is refused even if its key is known.
      bool good = eq != std::string::npos;
      if (good && key == "header") {
        std::array<uint8_t, volume::kPictureHeaderBytes> header{};
        good = ParseHeader(value, header);
        item.header = header;
      } else if (good && key == "stream") {
        if (!IsNameInDirectory(value)) {
          error = NotANameText(number, value);
          return false;
        }
        item.stream = value;
      } else if (good && key == "palette") {
        // Only a number that is an entry number is accepted; whether that entry is a palette is
        // not checked here.
        good = ParseNumber(value, item.palette) && volume::IsEntryNumber(item.palette);
      } else {
        good = false;
      }
      if (!good) {
        error = "line " + std::to_string(number) + ": cannot read \"" + Visible(word) + "\"";
        return false;
      }
    }
    slot = item;
  }
  // Runs only after every line is read, and reports the lowest missing entry.
  for (int entry = 1; entry <= volume::kEntryCount; ++entry) {
    if (!manifest.entries[static_cast<size_t>(entry - 1)]) {
      error = "entry " + std::to_string(entry) + " is missing";
      return false;
    }
  }
  return true;
}

}  // namespace tusk::volume_folder
