/*
 * Hands each write's bytes to the page, tagged with the sink's stream number, unless muted.
 */
#include "web/page_sink.h"

#include <emscripten.h>

EM_JS(void, tusk_page_text, (int stream, const char* bytes, size_t size),
      { Module.page.text(stream, HEAPU8.slice(bytes, bytes + size)); });

namespace tusk::web {

int PageSink::Write(std::string_view bytes) {
  if (!muted_) tusk_page_text(static_cast<int>(stream_), bytes.data(), bytes.size());
  // Returns 0 whether or not the bytes were passed on.
  return 0;
}

}  // namespace tusk::web
