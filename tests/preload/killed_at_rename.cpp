// A preloaded rename() for the tests of what a killed run leaves: the rename numbered
// TUSK_KILL_AT_RENAME (counting from 1, rename and renameat2 alike) is never made, the
// process killed with SIGKILL just before it, as the power going or `kill -9` would
// stop it half way through putting files in place. Every other rename is the C
// library's own.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long> renames{0};
long kill_at = 0;

__attribute__((constructor)) void ReadWhen() {
  const char* text = std::getenv("TUSK_KILL_AT_RENAME");
  if (text != nullptr) kill_at = std::atol(text);
}

void Count() {
  if (kill_at > 0 && ++renames == kill_at) ::raise(SIGKILL);
}

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
  static const auto kReal = Real<int (*)(const char*, const char*)>("rename");
  Count();
  return kReal(from, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  static const auto kReal = Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  Count();
  return kReal(from_dir, from, to_dir, to, flags);
}

}  // extern "C"
