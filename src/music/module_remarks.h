#pragma once
// What is worth saying about a module that plays all the same: the loader's warnings,
// and an XM module whose file ends before the patterns and samples its headers
// describe (libopenmpt loads what there is without a word; the rest plays silent).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tusk::music {

// Empty unless `bytes` are an XM module (version 1.04, as trackers write them) whose
// file ends before what its headers describe; then how long the file is and where in
// the module it ends, as a sentence without the file's name.
std::string XmCutShort(std::span<const uint8_t> bytes);

// The warnings and errors in libopenmpt's loader log (one "LEVEL: TEXT" a line), each
// without its level, control characters made '?', and at most 200 bytes long.
std::vector<std::string> LoaderWarnings(const std::string& log);

// One line for all the remarks: the first, and how many more there are; empty for none.
std::string SummariseRemarks(const std::vector<std::string>& remarks);

}  // namespace tusk::music
