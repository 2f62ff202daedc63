# Every target of the project compiles with the same warnings.
add_library(tusk_warnings INTERFACE)
target_compile_options(tusk_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(TUSK_WARNINGS_AS_ERRORS)
  target_compile_options(tusk_warnings INTERFACE -Werror)
endif()
