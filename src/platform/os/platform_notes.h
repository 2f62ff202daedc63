#pragma once
// Where the backends' own notes go (a font or character map that cannot be had, said
// once when first needed, deep inside drawing): the program's diagnostics, set once
// where the program starts; standard error until then.

#include <string_view>

#include "machine/console.h"

namespace tusk::platform {

void SetPlatformNotes(const machine::Diagnostics* notes);
void PlatformNote(std::string_view note);

}  // namespace tusk::platform
