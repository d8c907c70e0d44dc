# Cross-builds Warblet for 64-bit Windows with Debian's mingw-w64 (the posix
# thread model, for std::thread and std::mutex):
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# The programs are linked statically, so that they need no DLL of the
# compiler's on a clean Windows. Programs built for the tests run under wine
# through scripts/wine-exec, which needs the prefix and server of
# scripts/wine-session; ctest discovers the GoogleTest cases when it runs
# them, so that building needs no wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WARBLET_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WARBLET_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WARBLET_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${WARBLET_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WARBLET_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# GCC 12's -Wrestrict takes std::basic_string's own copies, inlined at -O2
# in the cross compiler's library, for overlapping ones (GCC bug 105329); the
# native build stays with it.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")

set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-exec)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
