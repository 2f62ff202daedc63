# Manual pages made from the programs' own --help and --version (help2man), and the
# Debian package: `cpack -G DEB` in a build folder gives tusk_VERSION_ARCH.deb with both
# programs, the default data and the manual pages (scripts/package.sh makes one).

find_program(TUSK_HELP2MAN help2man)
find_program(TUSK_GZIP gzip)
if(TUSK_HELP2MAN AND TUSK_GZIP)
  set(tusk_man_pages)
  foreach(program IN ITEMS tusk tusk-vol)
    if(program STREQUAL "tusk")
      set(summary "play the show: VGA pictures, palette effects, 3D objects and a firmware screen")
    else()
      set(summary "inspect, check, unpack and build tusk data volumes, and import images into them")
    endif()
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
    set(include_options)
    set(include_files)
    if(program STREQUAL "tusk-vol")
      # Each command's own --help, as a section of its own.
      set(commands ${PROJECT_BINARY_DIR}/man/tusk-vol-commands.h2m)
      add_custom_command(
        OUTPUT ${commands}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/tusk_vol_man_commands.sh $<TARGET_FILE:tusk-vol> ${commands}
        DEPENDS tusk-vol ${PROJECT_SOURCE_DIR}/cmake/tusk_vol_man_commands.sh
        VERBATIM)
      set(include_options --include=${commands})
      set(include_files ${commands})
    endif()
    # gzip -n: the same page gives the same bytes, whenever it is made.
    add_custom_command(
      OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${TUSK_HELP2MAN} --no-info --section=1 --name=${summary} ${include_options}
              --output=${PROJECT_BINARY_DIR}/man/${program}.1 $<TARGET_FILE:${program}>
      COMMAND ${TUSK_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/${program}.1
      DEPENDS ${program} ${include_files}
      COMMENT "Writing the manual page of ${program}"
      VERBATIM)
    list(APPEND tusk_man_pages ${page})
  endforeach()
  add_custom_target(tusk_man_pages ALL DEPENDS ${tusk_man_pages})
  install(FILES ${tusk_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man or gzip not found: no manual pages (install help2man to make them)")
endif()

set(CPACK_PACKAGE_NAME tusk)
set(CPACK_PACKAGE_VENDOR "the tusk developers")
set(CPACK_PACKAGE_CONTACT "tusk developers <tusk@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual show in the manner of a 1990s PC demo")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "tusk plays a real-time audiovisual show: VGA 320 x 200 pictures with palette fades and colour cycling, two "
       "Gouraud-shaded 3D objects and a firmware boot screen in text mode, timed by a 70 Hz retrace and a tracker "
       "soundtrack, in a window, in a terminal or headless, and records it to video. tusk-vol lists, checks, "
       "extracts and builds its data volume.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # tusk_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends: from the libraries the programs link
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 0)
include(CPack)
