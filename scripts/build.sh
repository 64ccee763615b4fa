#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds a tree: scripts/build.sh [BUILD_DIR [CMAKE_ARGS...]]
# A tree is configured when it is new or when CMake arguments are given; ccache and Ninja keep
# the rebuild to what changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true
# Compiler-cache hits across clones and folders: paths are hashed relative to the project.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
generator=()
if [ ! -f "$build/CMakeCache.txt" ]; then
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$root" -B "$build" "${generator[@]}" "$@"
elif [ $# -gt 0 ]; then
  cmake -S "$root" -B "$build" "$@" >/dev/null
fi
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)"
