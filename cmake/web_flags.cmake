# The web build (emcmake cmake): the flags every target of it needs, set
# before any target exists.
#
# Exceptions are on: the run flows catch std::bad_alloc, and a thread that
# cannot be started (there are none without -pthread) throws. Threads are
# off: they would need cross-origin isolation headers from every server the
# folder is deployed on, and the background render then runs on the calling
# thread. The heap grows on demand up to the browser's 2 GiB.
add_compile_options(-fexceptions
  "SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/web/std_bit_cast.h")
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)
# WebAssembly's 128-bit SIMD (in every browser since 2023, and node 16)
# makes the sines. Only there: elsewhere the compiler's own vectorising
# made the module 5 % larger for no measured gain.
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/synth/fast_sine.cc
                            PROPERTIES COMPILE_OPTIONS -msimd128)
# Emscripten's JavaScript tools find Debian's acorn only there.
if(NOT DEFINED ENV{NODE_PATH})
  set(ENV{NODE_PATH} /usr/share/nodejs)
endif()
# The test programs run under node (emcmake names node with an option that
# node 20 refuses).
find_program(WARBLET_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WARBLET_NODE})
