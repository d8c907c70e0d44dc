# Windows: every program's resources (the icon made from our SVG icon at
# build time, the manifest, the version record), the static run-time, and
# the ZIP that CPack builds for Windows users (scripts/test --windows checks
# it).

enable_language(RC)

find_program(WARBLET_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(WARBLET_ICOTOOL icotool REQUIRED)

set(warblet_windows_data ${PROJECT_SOURCE_DIR}/data/windows)
set(warblet_windows_staging ${PROJECT_BINARY_DIR}/windows)
file(MAKE_DIRECTORY ${warblet_windows_staging})

# --- The icon: PNGs of several sizes, the largest stored as PNG -------------
set(WARBLET_ICON_SIZES 16 24 32 48 64 128 256)
set(warblet_icon_source ${PROJECT_SOURCE_DIR}/data/icons/warblet.svg)
set(warblet_icon_file ${warblet_windows_staging}/warblet.ico)
set(warblet_icon_pngs)
set(warblet_icotool_inputs)
foreach(size IN LISTS WARBLET_ICON_SIZES)
  set(png ${warblet_windows_staging}/warblet-${size}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${WARBLET_RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
            ${warblet_icon_source}
    DEPENDS ${warblet_icon_source}
    VERBATIM)
  list(APPEND warblet_icon_pngs ${png})
  if(size EQUAL 256)
    list(APPEND warblet_icotool_inputs --raw=${png})
  else()
    list(APPEND warblet_icotool_inputs ${png})
  endif()
endforeach()
add_custom_command(
  OUTPUT ${warblet_icon_file}
  COMMAND ${WARBLET_ICOTOOL} -c -o ${warblet_icon_file}
          ${warblet_icotool_inputs}
  DEPENDS ${warblet_icon_pngs}
  COMMENT "Making the Windows icon"
  VERBATIM)
add_custom_target(warblet_windows_icon DEPENDS ${warblet_icon_file})

set(warblet_manifest_file ${warblet_windows_staging}/warblet.manifest)
configure_file(${warblet_windows_data}/warblet.manifest.in
               ${warblet_manifest_file} @ONLY)

# Gives `target` its resources, with `description` as its FileDescription.
function(warblet_add_windows_resources target description)
  set(WARBLET_PROGRAM ${target})
  set(WARBLET_FILE_DESCRIPTION ${description})
  set(WARBLET_PRODUCT Warblet)
  set(WARBLET_COMPANY Ferrovane)
  set(WARBLET_WEB_ADDRESS "https://ferrovane.example")
  set(WARBLET_ICON_FILE ${warblet_icon_file})
  set(WARBLET_MANIFEST_FILE ${warblet_manifest_file})
  set(rc ${warblet_windows_staging}/${target}.rc)
  configure_file(${warblet_windows_data}/program.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES
    OBJECT_DEPENDS "${warblet_icon_file};${warblet_manifest_file}")
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} warblet_windows_icon)
endfunction()

warblet_add_windows_resources(warblet "Warblet")
warblet_add_windows_resources(warblet-wav "Warblet WAV writer")
if(TARGET warblet-convert)
  warblet_add_windows_resources(warblet-convert "Warblet RTTTL converter")
endif()
