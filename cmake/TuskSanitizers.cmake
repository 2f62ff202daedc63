# Sanitizer and fuzzing builds, else a hardened one. Each applies to every target of
# the build, so the libraries under test are instrumented as well as the programs that
# drive them.
option(TUSK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer; any finding ends the program" OFF)
option(TUSK_FUZZ "Build the fuzz targets as libFuzzer programs (needs clang)" OFF)

if(TUSK_SANITIZE)
  set(tusk_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(${tusk_sanitizers} -fno-omit-frame-pointer)
  add_link_options(${tusk_sanitizers})
  # Index checks in std::array, std::span and std::vector: an index past a member
  # array stays inside its object, where AddressSanitizer cannot see it.
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()

if(TUSK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TUSK_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  # Coverage feedback for all code; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Otherwise the programs are hardened as Debian builds its packages: checked string
# and memory functions, a guarded stack, and tables made read-only after loading.
if(NOT TUSK_SANITIZE AND NOT TUSK_FUZZ AND NOT TUSK_WEB)
  add_compile_options(-fstack-protector-strong $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
