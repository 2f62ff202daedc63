/*
 * Reads and writes times into the show. ParseSeconds turns typed text into microseconds,
 * TimeTextLike writes a microsecond count back in the typed text's form, and NotATimeText words a
 * refusal.
 */
#include "machine/time_text.h"

namespace tusk::machine {

bool ParseSeconds(const std::string& text, uint64_t& microseconds) {
  // Whole seconds (and minutes before a colon) up to a million; at most six decimals.
  constexpr uint64_t kMost = 1000000;
  uint64_t minutes = 0;
  std::string rest = text;
  const size_t colon = text.find(':');
  if (colon != std::string::npos) {
    // There must be one to six minute digits, so minutes stay below a million.
    if (colon == 0 || colon > 6) return false;
    for (size_t i = 0; i < colon; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      minutes = minutes * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    rest = text.substr(colon + 1);
    // m:ss, with seconds below 60.
    if (rest.size() < 2 || rest[0] < '0' || rest[0] > '5' || rest[1] < '0' || rest[1] > '9') return false;
  }
  uint64_t whole = 0;
  uint64_t fraction = 0;
  size_t i = 0;
  size_t digits = 0;
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i, ++digits) {
    whole = whole * 10 + static_cast<uint64_t>(rest[i] - '0');
    // The limit is checked after each digit, so a long run of digits is refused before whole can
    // overflow.
    if (whole > kMost) return false;
  }
  if (i < rest.size() && rest[i] == '.') {
    ++i;
    uint64_t scale = 100000;
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i, ++digits) {
      // A seventh decimal finds scale at zero, which limits the text to six decimals of one
      // microsecond each.
      if (scale == 0) return false;
      fraction += static_cast<uint64_t>(rest[i] - '0') * scale;
      scale /= 10;
    }
  }
  // Trailing text is refused, and so is text without a single digit, while '5.' and '.5' pass.
  // '1:30.25' gives 90 s plus 250000, so 90250000.
  if (i != rest.size() || digits == 0) return false;
  const uint64_t seconds = minutes * 60 + whole;
  if (seconds > kMost) return false;
  microseconds = seconds * 1000000 + fraction;
  return true;
}

std::string TimeTextLike(uint64_t microseconds, const std::string& typed) {
  const size_t point = typed.find('.');
  const size_t typed_decimals = point == std::string::npos ? 0 : typed.size() - point - 1;
  // One typed decimal still shows two, and more than six typed decimals show six.
  const size_t decimals = typed_decimals < 2 ? 2 : typed_decimals > 6 ? 6 : typed_decimals;
  uint64_t unit = 1;  // microseconds in the last decimal said
  for (size_t i = decimals; i < 6; ++i) unit *= 10;
  // Rounds up to whole units of the last decimal. For 172985000 typed like '172.9', there are two
  // decimals, unit 10000 and units 17299, so the text is '172.99 s', or '2:52.99' with a colon.
  const uint64_t units = (microseconds + unit - 1) / unit;
  uint64_t per_second = 1;
  for (size_t i = 0; i < decimals; ++i) per_second *= 10;
  const uint64_t seconds = units / per_second;
  std::string fraction(decimals, '0');
  uint64_t rest = units % per_second;
  for (size_t i = decimals; i > 0; --i, rest /= 10) fraction[i - 1] = static_cast<char>('0' + rest % 10);
  if (typed.find(':') == std::string::npos) return std::to_string(seconds) + "." + fraction + " s";
  const std::string second_text = {static_cast<char>('0' + seconds % 60 / 10), static_cast<char>('0' + seconds % 10)};
  return std::to_string(seconds / 60) + ":" + second_text + "." + fraction;
}

std::string NotATimeText(std::string_view name, std::string_view text) {
  std::string said(name);
  said += " needs a time in seconds, like 12.5 or 1:30, not '";
  said += text;
  return said + "'";
}

}  // namespace tusk::machine
