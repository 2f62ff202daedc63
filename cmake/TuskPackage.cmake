# Manual pages made from the programs' own --help and --version (help2man), and the
# Debian package: `cpack -G DEB` in a build folder gives tusk_VERSION_ARCH.deb with both
# programs, the default data, the manual pages, the copyright and changelog Debian
# asks for, and the menu entry with its icon (scripts/package.sh makes one).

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

# What a desktop and Debian look for: the menu entry and its icon (drawn with the default
# data, tools/make_volume), the machine-readable copyright and the changelog, gzipped
# without a time stamp.
set(tusk_package_files ${PROJECT_SOURCE_DIR}/cmake/package)
install(FILES ${tusk_package_files}/tusk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${tusk_package_files}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
find_program(TUSK_GZIP gzip)
if(TUSK_GZIP)
  set(tusk_changelog ${PROJECT_BINARY_DIR}/package/changelog.gz)
  add_custom_command(
    OUTPUT ${tusk_changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/package
    COMMAND ${TUSK_GZIP} -9nc ${tusk_package_files}/changelog > ${tusk_changelog}
    DEPENDS ${tusk_package_files}/changelog
    COMMENT "Compressing the changelog")
  add_custom_target(tusk_changelog ALL DEPENDS ${tusk_changelog})
  install(FILES ${tusk_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME tusk)
set(CPACK_PACKAGE_VENDOR "the tusk developers")
set(CPACK_PACKAGE_CONTACT "tusk developers <tusk@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual show in the manner of a 1990s PC demo")
# Lines as the control file keeps them (each within 80 columns).
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "tusk plays a real-time audiovisual show: VGA 320 x 200 pictures with\n"
       "palette fades and colour cycling, two Gouraud-shaded 3D objects and a\n"
       "firmware boot screen in text mode, timed by a 70 Hz retrace and a tracker\n"
       "soundtrack, in a window, in a terminal or headless, and records it to\n"
       "video. tusk-vol lists, checks, extracts and builds its data volume.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # tusk_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION video)  # it plays an audiovisual show and records video
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends: from the libraries the programs link
# The text screen's font, read where it is installed (either serves).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "console-data | unifont")
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 0)
include(CPack)
