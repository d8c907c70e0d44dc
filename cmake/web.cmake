# The page's module for the web build: warblet.mjs and warblet.wasm, an ES
# module whose default export makes the module (see src/front/web_main.cc
# for its calls and web/warblet.mjs for the page's side).
#
# Asyncify lets the player's waits yield to the browser; the web devices'
# host calls and emscripten_sleep are the only ways out. The heap grows up
# to the browser's 2 GiB.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=/usr/share/nodejs")

add_executable(warblet_web src/front/web_main.cc)
set_target_properties(warblet_web PROPERTIES OUTPUT_NAME warblet-core SUFFIX .mjs)
warblet_visible_headers(warblet_web platform synth status tune playback front
                        devices devices/web)
target_link_libraries(warblet_web PRIVATE warblet_front warblet_devices)
target_link_options(warblet_web PRIVATE
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sENVIRONMENT=web -sEXPORT_NAME=createWarblet
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 -sINITIAL_MEMORY=33554432
  -sEXPORTED_FUNCTIONS=_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=ccall,HEAPU8,HEAPU16
  -sINCOMING_MODULE_JS_API=wasmBinary,locateFile,warbletHost,print,printErr
  -sFILESYSTEM=0 -sTEXTDECODER=2)

# The playground's folder: the page (web/), the module and the examples,
# ready to deploy as it is.
set(WARBLET_WEB_SITE ${PROJECT_BINARY_DIR}/site CACHE PATH
    "Where the playground's folder is assembled")
file(GLOB warblet_page_files CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/web/*.html ${PROJECT_SOURCE_DIR}/web/*.css
     ${PROJECT_SOURCE_DIR}/web/*.mjs ${PROJECT_SOURCE_DIR}/web/*.js
     ${PROJECT_SOURCE_DIR}/web/*.svg ${PROJECT_SOURCE_DIR}/web/*.png
     ${PROJECT_SOURCE_DIR}/web/*.webmanifest)
file(GLOB warblet_example_files CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/examples/*.txt)
set(warblet_example_names)
foreach(example IN LISTS warblet_example_files)
  get_filename_component(name ${example} NAME)
  list(APPEND warblet_example_names "\"${name}\"")
endforeach()
list(JOIN warblet_example_names ", " warblet_example_list)
file(WRITE ${PROJECT_BINARY_DIR}/examples-index.json "[${warblet_example_list}]\n")
# The editor (web/editor/, CodeMirror from npm) bundled into one module by
# esbuild; both come from package-lock.json (npm ci, which scripts/web runs).
find_program(WARBLET_ESBUILD esbuild
             HINTS ${PROJECT_SOURCE_DIR}/node_modules/.bin NO_DEFAULT_PATH)
# A tree configured only for its compile commands (scripts/lint) needs no
# bundler; a build of the page without it stops at the bundle and says why.
if(NOT WARBLET_ESBUILD)
  set(WARBLET_ESBUILD ${CMAKE_COMMAND} -E echo
      "esbuild is missing: run npm ci in ${PROJECT_SOURCE_DIR}" COMMAND false)
endif()
file(GLOB warblet_editor_sources CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/web/editor/*.mjs)
set(warblet_editor_bundle ${PROJECT_BINARY_DIR}/tune-editor.mjs)
add_custom_command(OUTPUT ${warblet_editor_bundle}
  COMMAND ${WARBLET_ESBUILD} ${PROJECT_SOURCE_DIR}/web/editor/tune-editor.mjs
          --bundle --format=esm --minify --target=es2020 --log-level=warning
          --outfile=${warblet_editor_bundle}
  DEPENDS ${warblet_editor_sources} ${PROJECT_SOURCE_DIR}/package-lock.json
  VERBATIM)
# The folder's inputs, for cmake/web_site.cmake (which never empties the
# folder: it replaces only what it put there).
set(warblet_site_files ${warblet_page_files}
    $<TARGET_FILE_DIR:warblet_web>/warblet-core.mjs
    $<TARGET_FILE_DIR:warblet_web>/warblet-core.wasm ${warblet_editor_bundle})
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/site-inputs.cmake CONTENT
"set(site_files \"${warblet_site_files}\")
set(site_examples \"${warblet_example_files}\")
set(site_examples_index \"${PROJECT_BINARY_DIR}/examples-index.json\")
")
add_custom_target(warblet_site ALL
  COMMAND ${CMAKE_COMMAND} -DSITE=${WARBLET_WEB_SITE}
          -DINPUTS=${PROJECT_BINARY_DIR}/site-inputs.cmake
          -P ${PROJECT_SOURCE_DIR}/cmake/web_site.cmake
  DEPENDS warblet_web ${warblet_page_files} ${warblet_example_files}
          ${warblet_editor_bundle} ${PROJECT_SOURCE_DIR}/cmake/web_site.cmake
  VERBATIM)
