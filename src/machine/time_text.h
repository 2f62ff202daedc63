#pragma once
// Times into the show as people write them (the command line's --start, the page's
// ?start=): seconds, or minutes and seconds.

#include <cstdint>
#include <string>
#include <string_view>

namespace tusk::machine {

// "90", "12.5", "1:30" or "1:30.25" as microseconds; false when it is none of these.
bool ParseSeconds(const std::string& text, uint64_t& microseconds);

// `microseconds` written the way `typed` (a time ParseSeconds takes) is written, to be
// said beside it: minutes and seconds ("2:52.99") when it has a colon, else seconds
// ("172.99 s"); with as many decimals as it has, at least two, rounded up, so that the
// time said is never before the one meant.
std::string TimeTextLike(uint64_t microseconds, const std::string& typed);

// Why `text`, given as `name` ("--start", "start"), is no time: "NAME needs a time in
// seconds, like 12.5 or 1:30, not 'TEXT'".
std::string NotATimeText(std::string_view name, std::string_view text);

}  // namespace tusk::machine
