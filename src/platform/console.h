#pragma once
// The console's string service. Texts are code page 437 byte strings that end in the
// byte '$', which is never written. They go to the text screen while the show has the
// display in text mode, and to standard output otherwise, byte for byte.
//
// Standard output may be closed or a pipe whose reader has gone: the text is then
// lost, the show goes on, and the first failure is kept so the program can say so
// when it ends. Notes about bad data go to standard error, never into the show's
// own output.

#include <string_view>

namespace tusk::platform {

class VideoDevice;

inline constexpr char kTextEnd = '$';

class Console {
 public:
  explicit Console(VideoDevice* video = nullptr, int fd = 1, int error_fd = 2)
      : video_(video), fd_(fd), error_fd_(error_fd) {}

  void PrintString(const char* text);
  // The bytes of a '$'-terminated text, without the '$' (all of text if it has none).
  static std::string_view Bytes(const char* text);

  // The errno of the first write to standard output that failed; 0 when all went out.
  int OutputError() const { return output_error_; }

  // Writes "tusk: <note>" and a line end to standard error.
  void Note(std::string_view note) const;

 private:
  VideoDevice* video_;
  int fd_;
  int error_fd_;
  int output_error_ = 0;
};

// Writes all of `bytes` to `fd`, waiting while a non-blocking descriptor is full.
// Returns 0, or the errno of the failure.
int WriteAll(int fd, std::string_view bytes);

}  // namespace tusk::platform
