#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows ZIP as a user gets it: made by CPack, unpacked, and its velmora4-decode.exe run
# under Wine on the example logs. Each output (the run's CSV, a text report, JSON lines, the
# passes and a merge) must be byte for byte what the Linux build writes.
#   tests/windows_package_test.sh WINDOWS_BUILD_DIR LINUX_DECODER
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
linux=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
. "$root/scripts/wine-session.sh"
wine_session "$build"
work=$(mktemp -d)
trap 'rm -rf "$work"; wine_session_end' EXIT

(cd "$build" && cpack -G ZIP >/dev/null)
zip=$(ls "$build"/velmora4-*-windows-x64.zip)
(cd "$work" && cmake -E tar xf "$zip")
folder="$work/$(basename "$zip" .zip)"
for f in velmora4-decode.exe README.md LICENSE examples/pass1.kss examples/pass2.kss examples/pass3.kss \
         examples/limits.ini; do
  [ -f "$folder/$f" ] || { echo "the ZIP has no $f" >&2; exit 1; }
done
extra=$(cd "$folder" && find . -type f | grep -v -e '^./velmora4-decode.exe$' -e '^./README.md$' -e '^./LICENSE$' \
        -e '^./examples/' || true)
[ -z "$extra" ] || { echo "the ZIP holds more than it should: $extra" >&2; exit 1; }

# From within the unpacked folder, as a user runs it, with relative names.
cd "$folder"
logs=(examples/pass1.kss examples/pass2.kss examples/pass3.kss)
failed=0
# compare NAME ARGS...: the two programs' standard output for the same arguments, standard
# input coming from the file $input.
input=/dev/null
compare() {
  local name=$1
  shift
  cat "$input" | LC_ALL=C "$linux" "$@" > "$work/linux.out" 2>/dev/null || true
  cat "$input" | LC_ALL=C /usr/lib/wine/wine64 ./velmora4-decode.exe "$@" > "$work/windows.out" 2>/dev/null || true
  if [ ! -s "$work/linux.out" ] || ! cmp -s "$work/linux.out" "$work/windows.out"; then
    echo "FAIL: $name differs from the Linux build's ($(wc -c < "$work/linux.out") and $(wc -c < "$work/windows.out") bytes)" >&2
    failed=1
  else
    echo "same bytes: $name ($(wc -c < "$work/linux.out") bytes)"
  fi
}
compare "the run's CSV" -q -o - "${logs[@]}"
compare "the text report of record 40" -q --tlm 40 -o - "${logs[@]}"
compare "JSON lines" -q --format jsonl -o - "${logs[@]}"
compare "line protocol" -q --format influx -o - "${logs[@]}"
compare "the passes" -q --passes -o - "${logs[@]}"
compare "a merge" -q --merge -o - examples/pass1.kss examples/pass1.kss examples/pass2.kss
compare "the hex dump of record 7" -q --hexdump 7 "${logs[@]}"
input=examples/pass2.kss
compare "a log through a pipe" -q -o - -

# A log that the shell opened as standard output or input is known for the log it is, and kept.
refused() {
  if "$@" 2>/dev/null; then echo "FAIL: not refused: ${*:2}" >&2; failed=1; fi
  if ! cmp -s examples/pass1.kss "$work/copy.kss"; then echo "FAIL: the log was changed by: ${*:2}" >&2; failed=1; fi
}
cp examples/pass1.kss "$work/copy.kss"
refused /usr/lib/wine/wine64 ./velmora4-decode.exe -q -o - "$work/copy.kss" >> "$work/copy.kss"
refused /usr/lib/wine/wine64 ./velmora4-decode.exe -q -o "$work/copy.kss" - < "$work/copy.kss"
[ "$failed" -ne 0 ] || echo "refused: output onto a log the shell opened"
exit $failed
