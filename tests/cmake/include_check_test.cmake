# The include check on small trees of its own: one with an include going up a layer,
# one going sideways between backends, one with a native library's header outside the
# file that wraps it, and one that keeps every rule. Each bad tree must be refused,
# naming the file and what it includes; the good one must pass.
file(REMOVE_RECURSE ${WORK})

# Writes the files `ARGN` (pairs of a path and its include line) into tree `name`.
function(plant name)
  set(files ${ARGN})
  while(files)
    list(POP_FRONT files path include)
    file(WRITE ${WORK}/${name}/${path} "#pragma once\n${include}\n")
  endwhile()
endfunction()

plant(up
  src/machine/clock.h "#include \"fx/palette_fader.h\""
  src/fx/palette_fader.h "#include \"machine/clock.h\"")
plant(sideways
  src/music/audio_output.cpp "#include \"platform/os/out_of_memory.h\""
  src/platform/os/out_of_memory.h "#include \"machine/console.h\"")
plant(library
  src/fx/flash.cpp "#include <SDL.h>")
plant(good
  src/machine/clock.h "#include <cstdint>"
  src/fx/palette_fader.h "#include \"machine/clock.h\""
  src/show/show.h "#include \"fx/palette_fader.h\""
  src/music/audio_output.cpp "#include \"machine/clock.h\""
  src/platform/window/window_display.cpp "#include <SDL.h>"
  src/app/main.cpp "#include \"music/audio_output.h\""
  src/web/page_main.cpp "#include \"show/show.h\"")

set(expected_up "src/machine/clock.h: includes \"fx/palette_fader.h\": src/machine may include nothing but itself")
set(expected_sideways "src/music/audio_output.cpp: includes \"platform/os/out_of_memory.h\": src/music may include machine")
set(expected_library "src/fx/flash.cpp: includes <SDL.h>: SDL appears only in the files that wrap it")

foreach(tree IN ITEMS up sideways library good)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK}/${tree} -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(tree STREQUAL "good")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "a tree that keeps the rules was refused:\n${err}")
    endif()
  else()
    string(FIND "${err}" "${expected_${tree}}" at)
    if(status EQUAL 0 OR at EQUAL -1)
      message(FATAL_ERROR "the '${tree}' tree was not refused as expected (${expected_${tree}}):\n${err}")
    endif()
    # Only the file at fault is named.
    string(REGEX MATCHALL "src/[a-z_/]+\\.(h|cpp): includes" named "${err}")
    list(LENGTH named count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "the '${tree}' tree named ${count} files, not the one at fault:\n${err}")
    endif()
  endif()
endforeach()
