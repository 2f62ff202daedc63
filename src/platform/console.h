#pragma once
// The console's string service. Texts are code page 437 byte strings that end in the
// byte '$', which is never written. They go to the text screen while the show has the
// display in text mode, and to standard output otherwise, byte for byte.

#include <string_view>

namespace tusk::platform {

class VideoDevice;

inline constexpr char kTextEnd = '$';

class Console {
 public:
  explicit Console(VideoDevice* video = nullptr, int fd = 1) : video_(video), fd_(fd) {}

  void PrintString(const char* text);
  // The bytes of a '$'-terminated text, without the '$' (all of text if it has none).
  static std::string_view Bytes(const char* text);

 private:
  VideoDevice* video_;
  int fd_;
};

}  // namespace tusk::platform
