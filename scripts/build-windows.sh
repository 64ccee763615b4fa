#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Qt-free core, the command line and their tests for 64-bit Windows with Debian's
# MinGW-w64, statically linked, and runs the tests under Wine through CMake's emulator.
#   scripts/build-windows.sh [BUILD_DIR]        (default build-windows/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --windows
build=${1:-"$root/build-windows"}
mkdir -p "$build"
build=$(cd "$build" && pwd)
. "$root/scripts/wine-session.sh"
wine_session "$build"
trap wine_session_end EXIT
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine64 \
    -DVELMORA4_CORE_ONLY=ON -DVELMORA4_BUILD_BENCH=OFF -DBUILD_TESTING=ON
fi
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)"
# Wine itself now and then fails to start a program (the test fails at once with no output at
# all): a failed test is tried once more before it counts. A real fault fails both times.
(cd "$build" && ctest --output-on-failure --repeat until-pass:2 -j "$(nproc 2>/dev/null || echo 2)")
