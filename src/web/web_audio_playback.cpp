/*
 * Passes the soundtrack's play, heard-frames and stop calls to the page's audio object through
 * EM_JS, and polls it for sound lost for good.
 */
#include "web/web_audio_playback.h"

#include <emscripten.h>

EM_JS(int, tusk_page_audio_play, (double from_frame), { return Module.page.audio.play(from_frame) ? 1 : 0; });
EM_JS(double, tusk_page_audio_heard, (), { return Module.page.audio.heard(); });
EM_JS(void, tusk_page_audio_stop, (), { Module.page.audio.stop(); });
EM_JS(int, tusk_page_audio_lost, (char* reason, int size), {
  const lost = Module.page.audio.takeLost();
  if (!lost) return 0;
  stringToUTF8(lost, reason, size);
  return 1;
});

namespace tusk::web {

bool WebAudioPlayback::Play(uint64_t from_frame, std::string& error) {
  // Reset before any refusal, so frames heard in an earlier run never carry into this one.
  heard_ = 0;
  if (!unavailable_.empty()) {
    error = unavailable_;
    return false;
  }
  if (tusk_page_audio_play(static_cast<double>(from_frame)) == 0) {
    error = "the soundtrack could not be started";
    return false;
  }
  return true;
}

uint64_t WebAudioPlayback::HeardFrames() {
  const double heard = tusk_page_audio_heard();
  // Only a larger report is kept, so a smaller one after the latency grows never moves the count
  // back.
  if (heard > static_cast<double>(heard_)) heard_ = static_cast<uint64_t>(heard);
  return heard_;
}

void WebAudioPlayback::Stop() { tusk_page_audio_stop(); }

bool TakeLostSound(std::string& reason) {
  // stringToUTF8 cuts the reason to fit these 512 bytes, terminator included.
  char text[512];
  if (tusk_page_audio_lost(text, sizeof text) == 0) return false;
  reason = text;
  return true;
}

}  // namespace tusk::web
