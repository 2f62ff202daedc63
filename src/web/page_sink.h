#pragma once
// Where the program's words go in the page: the console text (standard output, byte
// for byte in code page 437) and the notes (standard error), each to the page's
// console pane, which shows them as a terminal would.

#include <string_view>

#include "machine/console.h"

namespace tusk::web {

enum class PageStream : int { Console = 1, Notes = 2 };

class PageSink final : public machine::ByteSink {
 public:
  explicit PageSink(PageStream stream) : stream_(stream) {}
  int Write(std::string_view bytes) override;
  // Muted, the words go nowhere (a show run out unseen, a volume already reported).
  void Mute(bool muted) { muted_ = muted; }

 private:
  PageStream stream_;
  bool muted_ = false;
};

}  // namespace tusk::web
