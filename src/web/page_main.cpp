// The show in the page: the one place in the browser build that picks the machine the
// show runs on (the browser's clock, the canvas, WebAudio, the page's console pane,
// the volume in memory) and wires it in. The page (page/page.js) calls these
// functions; tusk_play runs a whole show and, through Asyncify, returns control to the
// browser at every wait of the show, so the page is never blocked for long.
#include <emscripten.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/playback_player.h"
#include "machine/time_text.h"
#include "show/show.h"
#include "show/unseen_show.h"
#include "web/browser_time.h"
#include "web/canvas_display.h"
#include "web/page_font.h"
#include "web/page_sink.h"
#include "web/web_audio_playback.h"

namespace {

namespace app = tusk::app;
namespace machine = tusk::machine;
namespace web = tusk::web;
using app::Code;
using app::ExitStatus;

// The show now playing, for the page's calls while it waits.
struct Playing {
  web::BrowserTime* time = nullptr;
  machine::PlaybackPlayer* player = nullptr;
};

struct Page {
  machine::MemoryFiles files;
  machine::GlyphTable glyphs{};
  web::CanvasDisplay display{glyphs};
  web::PageSink console{web::PageStream::Console};
  web::PageSink note_sink{web::PageStream::Notes};
  machine::Diagnostics notes{note_sink};
  Playing playing;
};

Page& ThePage() {
  static Page page;
  return page;
}

app::UnseenRun Unseen(Page& page, const machine::Diagnostics* notes) {
  return {page.files, tusk::volume::kVolumeName, true, notes};
}

// A start the show cannot take is refused before anything is shown, in the words the
// command line's --start uses.
bool StartRetrace(Page& page, const char* start_text, uint64_t& retrace) {
  retrace = 0;
  if (start_text == nullptr || *start_text == '\0') return true;
  uint64_t us = 0;
  if (!machine::ParseSeconds(start_text, us)) {
    page.notes.Note(machine::NotATimeText("start", start_text));
    return false;
  }
  retrace = machine::RetraceAtMicroseconds(us);
  if (retrace == 0) return true;
  const std::string past_the_end = app::StartPastTheEnd(Unseen(page, nullptr), retrace, start_text);
  if (past_the_end.empty()) return true;
  page.notes.Note(past_the_end);
  return false;
}

}  // namespace

extern "C" {

// The data volume the show reads as tusk.vol: `size` bytes, copied.
EMSCRIPTEN_KEEPALIVE void tusk_set_volume(const uint8_t* bytes, size_t size) {
  ThePage().files.Put(tusk::volume::kVolumeName, std::vector<uint8_t>(bytes, bytes + size));
}

// The text screen's font (page_font.h); 0 when the bytes are not one.
EMSCRIPTEN_KEEPALIVE int tusk_set_font(const uint8_t* bytes, size_t size) {
  return web::ReadPageFont(bytes, size, ThePage().glyphs) ? 1 : 0;
}

// Runs the volume unseen in a moment and reports every note the show makes about it,
// as the native program does while it plays; gives the exit status of that run.
EMSCRIPTEN_KEEPALIVE int tusk_check_volume() {
  Page& page = ThePage();
  return Code(app::MeasureTimeline(Unseen(page, &page.notes)).status);
}

// Plays the show, from `start_text` (seconds or m:ss; empty: the start) on, as the
// command line's --start does; returns its exit status when it ends. `hold`: the
// first picture shown stays (a picture to compare). `sound`: 0 plays silently by the
// steady clock; otherwise the soundtrack plays, or, when `no_sound` says why it cannot,
// the show says so and plays silently. `quiet`: notes go unshown (a volume already
// checked and reported).
EMSCRIPTEN_KEEPALIVE int tusk_play(const char* start_text, int hold, int sound, const char* no_sound, int quiet) {
  Page& page = ThePage();
  uint64_t start_retrace = 0;
  if (!StartRetrace(page, start_text, start_retrace)) return Code(ExitStatus::Usage);

  const bool late = start_retrace > 0;
  web::BrowserTime time;
  machine::FrameClock clock(late ? machine::ClockMode::Virtual : machine::ClockMode::RealTime, time);
  web::WebAudioPlayback playback(no_sound != nullptr ? no_sound : "");
  machine::PlaybackPlayer player(clock, sound != 0 ? &playback : nullptr, &page.notes);
  clock.GoLiveAt(start_retrace, [&player] { player.GoLive(); });
  // Sound that stopped for good while the show waited: the show says so and goes on
  // silent.
  time.AfterEachWait([&player] {
    std::string reason;
    if (web::TakeLostSound(reason)) player.SoundLost(reason);
  });

  page.note_sink.Mute(quiet != 0);
  page.display.Begin(hold != 0);
  auto show =
      std::make_unique<app::Show>(app::ShowPorts{clock, page.display, &player, page.console, page.notes, page.files});
  page.playing = {&time, &player};
  const ExitStatus status = show->Run();
  page.playing = {};
  player.Silence();
  page.console.Mute(false);
  page.note_sink.Mute(false);
  return Code(status);
}

// The show now playing stops being shown and heard and runs out to its end unseen,
// at once, so that tusk_play returns.
EMSCRIPTEN_KEEPALIVE void tusk_stop() {
  Page& page = ThePage();
  if (page.playing.time == nullptr) return;
  page.playing.time->RunOut();
  page.playing.player->Silence();
  page.display.Stop();
  page.console.Mute(true);
  page.note_sink.Mute(true);
}

// The page's animation frame: the latest picture onto the canvas; 1 when one was drawn.
EMSCRIPTEN_KEEPALIVE int tusk_draw() { return ThePage().display.DrawLatest() ? 1 : 0; }

// The music clock's tick count now (0 when no show plays).
EMSCRIPTEN_KEEPALIVE double tusk_ticks() {
  machine::PlaybackPlayer* player = ThePage().playing.player;
  return player != nullptr ? static_cast<double>(player->Ticks()) : 0.0;
}

}  // extern "C"
