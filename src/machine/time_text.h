#pragma once
// Times into the show as people write them (the command line's --start, the page's
// ?start=): seconds, or minutes and seconds.

#include <cstdint>
#include <string>
#include <string_view>

namespace tusk::machine {

// "90", "12.5", "1:30" or "1:30.25" as microseconds; false when it is none of these.
bool ParseSeconds(const std::string& text, uint64_t& microseconds);

// Why `text`, given as `name` ("--start", "start"), is no time: "NAME needs a time in
// seconds, like 12.5 or 1:30, not 'TEXT'".
std::string NotATimeText(std::string_view name, std::string_view text);

}  // namespace tusk::machine
