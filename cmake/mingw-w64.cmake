# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread model, for
# std::thread): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake. Tests run under Wine
# through CMake's emulator, which scripts/build-windows.sh sets.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELMORA4_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMORA4_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORA4_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORA4_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VELMORA4_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
