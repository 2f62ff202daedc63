/*
 * Sends console texts to the show's text screen or to a file descriptor, and notes to standard
 * error. Underneath, WriteAll retries interrupted writes and waits on full non-blocking ones until
 * every byte is out or a real error comes.
 */
#include "platform/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/video_device.h"

namespace tusk::platform {

int WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone else's non-blocking pipe: wait until it takes more, as a blocking one would.
      pollfd p{fd, POLLOUT, 0};
      // If poll fails for another reason, the code falls through and returns poll's errno.
      if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    // A write that returns 0 with bytes still left gives EIO, so the loop cannot spin forever.
    return n < 0 ? errno : EIO;
  }
  return 0;
}

std::string_view Console::Bytes(const char* text) {
  const char* end = std::strchr(text, kTextEnd);
  return end != nullptr ? std::string_view(text, static_cast<size_t>(end - text)) : std::string_view(text);
}

void Console::PrintString(const char* text) {
  const std::string_view bytes = Bytes(text);
  if (video_ != nullptr) {
    if (TextConsole* screen = video_->ConsoleScreen()) {
      // Once the console screen exists, text goes only there and the file descriptor gets nothing.
      for (const char c : bytes) screen->Write(static_cast<uint8_t>(c));
      return;
    }
    // Before the show takes the display, the text screen shows the console too.
    if (!video_->OwnsDisplay() && video_->Mode() == VideoMode::Text) {
      for (const char c : bytes) video_->Text().Write(static_cast<uint8_t>(c));
    }
  }
  const int error = WriteAll(fd_, bytes);
  // Only the first failure is kept; later texts are still tried.
  if (error != 0 && output_error_ == 0) output_error_ = error;
}

void Console::Note(std::string_view note) const {
  std::string line = "tusk: ";
  line.append(note);
  line.push_back('\n');
  WriteAll(error_fd_, line);
}

}  // namespace tusk::platform
