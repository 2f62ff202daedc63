// A preloaded allocator for the out-of-memory tests: blocks whose size lies in the
// range TUSK_REFUSED_BLOCKS names ("LOW-HIGH" or "LOW-", in bytes) are refused as an
// exhausted system refuses them (a null pointer, errno ENOMEM); every other block is
// the C library's own. It makes a program run out of memory exactly where it asks for
// such a block, whatever the rest of it needs.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The C library's own names, which these functions stand in for or call.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

size_t refused_low = SIZE_MAX;
size_t refused_high = SIZE_MAX;

size_t ReadSize(const char*& text) {
  size_t value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10 + static_cast<size_t>(*text++ - '0');
  return value;
}

// Read once, before the program's own code runs; until then nothing is refused.
__attribute__((constructor)) void ReadRange() {
  const char* text = std::getenv("TUSK_REFUSED_BLOCKS");
  if (text == nullptr) return;
  const size_t low = ReadSize(text);
  if (*text++ != '-') return;
  refused_high = *text == '\0' ? SIZE_MAX : ReadSize(text);
  refused_low = low;
}

bool Refused(size_t size) {
  if (size < refused_low || size > refused_high) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" {

void* malloc(size_t size) { return Refused(size) ? nullptr : __libc_malloc(size); }

void* calloc(size_t count, size_t size) {
  const size_t total = size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
  return Refused(total) ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) { return Refused(size) ? nullptr : __libc_realloc(block, size); }

void* memalign(size_t alignment, size_t size) { return Refused(size) ? nullptr : __libc_memalign(alignment, size); }

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (Refused(size)) return ENOMEM;
  void* block = __libc_memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

}  // extern "C"
// NOLINTEND(readability-identifier-naming)
