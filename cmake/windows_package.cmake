# The ZIP for Windows users, built by CPack from the install rules:
# warblet-VERSION-win64.zip with both programs at its top, a README for
# Windows users, the licence and the example tunes.
set(warblet_windows_data ${PROJECT_SOURCE_DIR}/data/windows)

# The README and the licence carry the version of project(), configured in.
foreach(text README.txt LICENSE.txt)
  configure_file(${warblet_windows_data}/${text}.in
                 ${warblet_windows_staging}/${text} @ONLY)
  install(FILES ${warblet_windows_staging}/${text} DESTINATION .)
endforeach()
file(GLOB warblet_examples CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/examples/*.txt)
install(FILES ${warblet_examples} DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME warblet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Ferrovane)
set(CPACK_PACKAGE_FILE_NAME warblet-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
