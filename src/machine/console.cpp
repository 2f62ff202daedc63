/*
 * Formats diagnostic lines and sends '$'-terminated texts to the text screen or the output sink,
 * keeping the first failed sink write.
 */
#include "machine/console.h"

#include <cstring>

#include "machine/video_device.h"

namespace tusk::machine {

void Diagnostics::Note(std::string_view note) const {
  // The whole line is built first and goes out in one Write.
  std::string line = program_;
  line += ": ";
  line.append(note);
  line.push_back('\n');
  sink_->Write(line);
}

std::string_view Console::Bytes(const char* text) {
  // Cuts at the first '$': "AB$C" gives "AB"; without one, the text runs to its NUL.
  const char* end = std::strchr(text, kTextEnd);
  return end != nullptr ? std::string_view(text, static_cast<size_t>(end - text)) : std::string_view(text);
}

void Console::PrintString(const char* text) {
  const std::string_view bytes = Bytes(text);
  if (video_ != nullptr) {
    // A console screen takes the text alone: the sink is not written, so OutputError cannot
    // change.
    if (TextConsole* screen = video_->ConsoleScreen()) {
      for (const char c : bytes) screen->Write(static_cast<uint8_t>(c));
      return;
    }
    // Before the show takes the display, the text screen shows the console too.
    if (!video_->OwnsDisplay() && video_->Mode() == VideoMode::Text) {
      for (const char c : bytes) video_->Text().Write(static_cast<uint8_t>(c));
    }
  }
  const int error = out_.Write(bytes);
  if (error != 0 && output_error_ == 0) output_error_ = error;
}

}  // namespace tusk::machine
