#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The performance figures of the project from one build and one run:
#   bench/mission_figures.sh [N [BUILD_DIR]]      (defaults: 1000000, build)
# core decoding against memchr (decode_throughput, 200 MB), the command line against memchr on
# a 200 MB log (cli_throughput), and the window at 10 000 and N records (window_timing N).
# Each program's own report is printed, then the figures together at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
records=${1:-1000000}
build=$(cd "${2:-$root/build}" && pwd)
# Only what is measured; the tree may be shared with other work.
cmake --build "$build" --target decode_throughput cli_throughput window_timing velmora4-decode >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== decode_throughput 200"
"$build/bench/decode_throughput" 200 | tee "$work/core"
echo
echo "== cli_throughput 200"
"$build/bench/cli_throughput" 200 | tee "$work/cli"
echo
echo "== window_timing $records"
"$build/bench/window_timing" "$records" 2> >(grep -v XDG_RUNTIME_DIR >&2) | tee "$work/window"
echo

field() { sed -n "s/^$2 *//p" "$work/$1" | head -n 1; }
echo "== figures"
echo "core decoding: $(field core 'core decoding:')"
echo "memchr scan: $(field core 'memchr scan:')"
# decode_throughput's ratio is of speeds (core MB/s over memchr MB/s); the others are of times.
grep '^ratio core/memchr = ' "$work/core"
grep '^ratio cli/memchr = ' "$work/cli"
tail -n 5 "$work/window"
