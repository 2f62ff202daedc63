#include "platform/console.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/video_device.h"

namespace tusk::platform {

std::string_view Console::Bytes(const char* text) {
  const char* end = std::strchr(text, kTextEnd);
  return end != nullptr ? std::string_view(text, static_cast<size_t>(end - text)) : std::string_view(text);
}

void Console::PrintString(const char* text) {
  const std::string_view bytes = Bytes(text);
  if (video_ != nullptr) {
    if (TextConsole* screen = video_->ConsoleScreen()) {
      for (const char c : bytes) screen->Write(static_cast<uint8_t>(c));
      return;
    }
    // Before the show takes the display, the text screen shows the console too.
    if (!video_->OwnsDisplay() && video_->Mode() == VideoMode::Text) {
      for (const char c : bytes) video_->Text().Write(static_cast<uint8_t>(c));
    }
  }
  // Standard output: a closed or broken output loses the text, nothing more.
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace tusk::platform
