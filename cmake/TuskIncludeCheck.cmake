# Who may include what, checked from the include lines themselves:
#
#   cmake -DROOT=<source folder> [-DFILES=<file;...>] -P cmake/TuskIncludeCheck.cmake
#
# checks every C++ file under src/, tools/, tests/, bench/ and fuzz/ (or the files
# given, relative to ROOT) and fails naming each include that breaks a rule:
#
# - Includes go down, never up or sideways: a folder includes only the folders listed
#   for it below (and itself). "folder/file.h" names a folder under src/ (or a test
#   helper folder under tests/); an include without a folder is the file's own folder's.
# - A native library's headers appear only in the files that wrap it (tests, benchmarks
#   and fuzz targets may use them to check what the wrappers do).
#
# The layers (CONTRIBUTING.md has them in words):
#   machine < volume < fx < render3d < show          standard C++, native and browser
#   platform/os < platform/text < platform/record    native backends, each over the
#   platform/live < platform/window, platform/terminal   machine alone
#   music                                            over the machine alone
#   volume_folder                                    a volume as a folder of PNGs: over the
#                                                    volume, platform/os and platform/record
#   command_line                                     on its own
#   app                                              the native program: anything
#   web                                              the page: the show and the machine

# Rules: a regular expression for a file's folder (relative to ROOT), then the folders
# it may include, as one regular expression ("-": none). The first rule whose folder
# matches holds.
set(tusk_pure "machine|volume|fx|render3d|show")
set(tusk_platform_rooms "platform/os|platform/text|platform/record|platform/live|platform/window|platform/terminal")
set(tusk_include_rules
  "src/machine" "-"
  "src/volume" "machine"
  "src/fx" "machine|volume"
  "src/render3d" "machine|volume|fx"
  "src/show" "${tusk_pure}"
  "src/command_line" "-"
  "src/platform/os" "machine"
  "src/platform/text" "machine|platform/os"
  "src/platform/record" "machine|platform/os|platform/text"
  "src/platform/live" "machine"
  "src/platform/window" "machine|platform/os|platform/text|platform/record|platform/live"
  "src/platform/terminal" "machine|platform/os|platform/text|platform/live"
  "src/music" "machine"
  "src/volume_folder" "machine|volume|platform/os|platform/record"
  "src/app" "${tusk_pure}|command_line|${tusk_platform_rooms}|music|volume_folder"
  "src/web" "${tusk_pure}"
  # The tools use the show and the backends, never the program (app) or the tests.
  "tools/[a-z_]+" "${tusk_pure}|command_line|${tusk_platform_rooms}|music|volume_folder|web"
  # The pure layers' tests and what they share stay standard C++ too.
  "tests/(machine|volume|fx|render3d|show|support)" "${tusk_pure}|support"
  "(tests|bench|fuzz)(/.*)?" ".*"
)

# Native libraries: a name, a regular expression for their headers (as in #include
# <...>), and the files (under src/ and tools/) that wrap them.
set(tusk_library_rules
  "SDL" "SDL.*" "src/platform/window/window_(display|keys)\\.cpp|src/music/audio_output\\.cpp"
  "FFmpeg" "lib(av|sw)[a-z]*/.*" "src/platform/record/video_recorder\\.cpp|tools/tusk_vol/.*"
  "libpng" "png\\.h" "src/platform/record/png_file\\.cpp"
  "FreeType" "ft2build\\.h|freetype/.*" "tools/make_volume/lettering\\.cpp"
  "libopenmpt" "libopenmpt/.*" "src/music/module_renderer\\.cpp"
  "CLI11" "CLI/.*" "src/command_line/command_line\\.cpp"
  "zlib" "zlib\\.h" "src/platform/text/gzip_file\\.cpp|tools/tusk_vol/image_check\\.cpp"
  "libimagequant" "libimagequant\\.h" "tools/tusk_vol/.*"
  "emscripten" "emscripten.*" "src/web/.*"
)

if(NOT ROOT)
  message(FATAL_ERROR "TuskIncludeCheck: -DROOT=<source folder> is needed")
endif()
if(NOT FILES)
  file(GLOB_RECURSE FILES RELATIVE ${ROOT} ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp
       ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp ${ROOT}/fuzz/*.h ${ROOT}/fuzz/*.cpp)
  # The browser tests' npm packages are not ours.
  list(FILTER FILES EXCLUDE REGEX "(^|/)node_modules/")
endif()

set(faults "")
foreach(file IN LISTS FILES)
  get_filename_component(folder ${file} DIRECTORY)
  # The folder as includes name it: src/platform/os is platform/os.
  string(REGEX REPLACE "^src/" "" own ${folder})
  string(REGEX REPLACE "^tests/" "" own ${own})
  set(allowed "")
  set(found FALSE)
  set(rules ${tusk_include_rules})
  while(rules AND NOT found)
    list(POP_FRONT rules pattern may)
    if(folder MATCHES "^(${pattern})$")
      set(allowed "${may}")
      set(found TRUE)
    endif()
  endwhile()
  if(NOT found)
    list(APPEND faults "${file}: in a folder no rule names (add one to cmake/TuskIncludeCheck.cmake)")
    continue()
  endif()
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(included ${CMAKE_MATCH_1})
      get_filename_component(into ${included} DIRECTORY)
      if(into STREQUAL "" OR into STREQUAL own)
        continue()
      endif()
      if(allowed STREQUAL "-" OR NOT into MATCHES "^(${allowed})$")
        if(allowed STREQUAL "-")
          set(may "nothing but itself")
        else()
          string(REPLACE "|" ", " may "${allowed}")
        endif()
        list(APPEND faults "${file}: includes \"${included}\": ${folder} may include ${may}")
      endif()
    elseif(file MATCHES "^(src|tools)/" AND line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(included ${CMAKE_MATCH_1})
      set(libraries ${tusk_library_rules})
      while(libraries)
        list(POP_FRONT libraries name headers wrappers)
        if(included MATCHES "^(${headers})$" AND NOT file MATCHES "^(${wrappers})$")
          list(APPEND faults "${file}: includes <${included}>: ${name} appears only in the files that wrap it")
        endif()
      endwhile()
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes that break the layers (see CONTRIBUTING.md):\n  ${text}")
endif()
list(LENGTH FILES count)
message(STATUS "includes: ${count} files, every include goes down")
