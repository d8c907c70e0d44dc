# Installing and packaging: the version record kept in every program, the
# man pages, the desktop entry and the icon, and the Debian package built by
# CPack (`cpack -G DEB` in a build directory, or scripts/package).

include(GNUInstallDirs)

set(WARBLET_PROGRAMS warblet)
if(TARGET warblet-wav)
  list(APPEND WARBLET_PROGRAMS warblet-wav)
endif()

# Nothing calls into the version record, so the linker would leave its
# object in the archive; naming its symbol as undefined pulls it in.
foreach(program IN LISTS WARBLET_PROGRAMS)
  target_link_options(${program} PRIVATE
                      "LINKER:--undefined=warblet_version_record")
endforeach()
