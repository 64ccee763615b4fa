#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test: once in a normal build, a short fuzzing
# run of each fuzz target (when clang is there), every test again in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the Qt-free tests of the Windows build
# under Wine, with its ZIP checked against the Linux build's outputs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --test

jobs=$(nproc 2>/dev/null || echo 2)

echo "== build and test =="
"$root/scripts/build.sh" "$root/build" -DBUILD_TESTING=ON
(cd "$root/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs")

echo "== the Debian package, installed and started =="
"$root/tests/package_test.sh" "$root/build"

echo "== fuzzing, 30 s a target =="
"$root/tools/fuzz.sh" 30

echo "== build and test with sanitizers =="
"$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVELMORA4_SANITIZE=ON \
  -DVELMORA4_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS=-O1
(cd "$root/build-asan" && QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$jobs")

echo "== the command line for Windows, tested under Wine =="
"$root/scripts/build-windows.sh" "$root/build-windows"
"$root/tests/windows_package_test.sh" "$root/build-windows" "$root/build/cli/velmora4-decode"
