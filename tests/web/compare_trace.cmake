# The whole show's trace from the wasm build (show-trace.js under node) must be the
# committed golden trace, line for line.
#   cmake -DNODE=... -DTRACE_JS=... -DVOLUME=... -DGOLDEN=... -P compare_trace.cmake
cmake_policy(SET CMP0007 NEW)  # lists keep their empty lines
# Node 20 loads what em++ 3.1.6 makes only without its experimental fetch.
execute_process(COMMAND ${NODE} --no-experimental-fetch ${TRACE_JS} ${VOLUME}
                OUTPUT_VARIABLE actual ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "show-trace.js failed (${status}): ${errors}")
endif()
file(READ ${GOLDEN} expected)
if(actual STREQUAL expected)
  return()
endif()
string(REPLACE "\n" ";" want "${expected}")
string(REPLACE "\n" ";" got "${actual}")
list(LENGTH want want_count)
list(LENGTH got got_count)
foreach(i RANGE ${want_count})
  set(w "(nothing)")
  set(g "(nothing)")
  if(i LESS want_count)
    list(GET want ${i} w)
  endif()
  if(i LESS got_count)
    list(GET got ${i} g)
  endif()
  if(NOT w STREQUAL g)
    math(EXPR line "${i} + 1")
    message(FATAL_ERROR "the traces part at line ${line}: expected '${w}', got '${g}'")
  endif()
endforeach()
message(FATAL_ERROR "the traces differ (${got_count} lines against ${want_count})")
