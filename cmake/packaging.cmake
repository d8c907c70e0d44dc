# Installing and packaging: the version record kept in every program, the
# man pages, the desktop entry, the icon and the documents, and the Debian
# package that CPack builds from the same install rules (scripts/package).

include(GNUInstallDirs)

set(WARBLET_PROGRAMS warblet)
foreach(program warblet-wav warblet-convert)
  if(TARGET ${program})
    list(APPEND WARBLET_PROGRAMS ${program})
  endif()
endforeach()

# Nothing calls into the version record, so the linker would leave its
# object in the archive; naming its symbol as undefined pulls it in.
foreach(program IN LISTS WARBLET_PROGRAMS)
  target_link_options(${program} PRIVATE
                      "LINKER:--undefined=warblet_version_record")
endforeach()

# Debian's usual hardening for what gets installed: a read-only GOT after
# start-up, and the C library's checked functions in optimised builds (the
# sanitizer builds check more on their own).
foreach(program IN LISTS WARBLET_PROGRAMS)
  target_link_options(${program} PRIVATE "LINKER:-z,relro" "LINKER:-z,now")
endforeach()
if(NOT WARBLET_SANITIZE AND NOT WARBLET_TSAN AND NOT WARBLET_FUZZ)
  foreach(target IN LISTS WARBLET_PROGRAMS WARBLET_LIBRARIES)
    target_compile_options(${target} PRIVATE
      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endforeach()
endif()

# --- Files compressed for installing ------------------------------------
# Man pages and the changelog go in gzipped at the highest level and without
# a time stamp, as Debian wants them; the same files serve `cmake --install`.
find_program(WARBLET_GZIP gzip REQUIRED)
set(warblet_data ${PROJECT_SOURCE_DIR}/data)
set(warblet_staging ${PROJECT_BINARY_DIR}/packaging)

# gzip -9n SOURCE into OUTPUT at build time; appends OUTPUT to `outputs`.
function(warblet_gzip source output outputs)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${WARBLET_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  set(${outputs} ${${outputs}} ${output} PARENT_SCOPE)
endfunction()

set(warblet_compressed)
set(warblet_man_pages)
# The man pages carry the version of project(), configured in.
foreach(page warblet.1 warblet-wav.1 warblet-convert.1)
  configure_file(${warblet_data}/man/${page}.in ${warblet_staging}/${page}
                 @ONLY)
  warblet_gzip(${warblet_staging}/${page} ${warblet_staging}/${page}.gz
               warblet_compressed)
  list(APPEND warblet_man_pages ${warblet_staging}/${page}.gz)
endforeach()

configure_file(${warblet_data}/debian/changelog.in
               ${warblet_staging}/changelog @ONLY)
warblet_gzip(${warblet_staging}/changelog ${warblet_staging}/changelog.gz
             warblet_compressed)
add_custom_target(warblet_compressed_docs ALL DEPENDS ${warblet_compressed})
# Whatever builds a program builds the man pages too, so that
# `cmake --install` works after a build of the programs alone
# (./scripts/play).
foreach(program warblet warblet-wav warblet-convert)
  if(TARGET ${program})
    add_dependencies(${program} warblet_compressed_docs)
  endif()
endforeach()

# --- Install rules ----------------------------------------------------------
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(FILES ${warblet_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Bash completion, one file for the three programs, found under each
# program's name.
foreach(program warblet warblet-wav warblet-convert)
  install(FILES ${warblet_data}/completion/warblet.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${program})
endforeach()
install(FILES ${warblet_data}/desktop/warblet.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${warblet_data}/icons/warblet.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${warblet_data}/debian/copyright
              ${warblet_staging}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB warblet_examples CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/examples/*.txt)
install(FILES ${warblet_examples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# --- The Debian package -----------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME warblet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Ferrovane)
set(CPACK_PACKAGE_CONTACT "Ferrovane <packages@ferrovane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "play ringtones written as text")
set(CPACK_PACKAGE_DESCRIPTION
    "Warblet plays a ringtone written as text: a tune file with an optional\n"
    "tempo header and notes such as 4C2, 8#D or 16- is synthesised as sine\n"
    "tones and played once through the PulseAudio server (libpulse), or\n"
    "through SDL's audio output where there is none, while every stage is\n"
    "reported on the terminal as a coloured status line. RTTTL ringtones and\n"
    "MIDI files play too.\n"
    "\n"
    "warblet-wav writes the same sound to a WAV file instead of playing it,\n"
    "and warblet-convert turns RTTTL ringtones and MIDI files into Warblet's\n"
    "notation and back, reporting every place where they cannot say the\n"
    "same. warblet-convert --check reports a tune's faults as compilers do.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://ferrovane.example")
# dpkg-shlibdeps finds the libraries the programs link; SDL2 is loaded at
# run time, so it is named here, and CPack adds what dpkg-shlibdeps finds.
# libpulse, loaded at run time too, is only recommended: without it the
# player plays through SDL.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libpulse0")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
