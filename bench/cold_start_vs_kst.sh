#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# From process start to a visible, settled chart of field 0, under Xvfb: our window opening a
# log of 1 M records (velmora4 LOG) against Kst, a general plotting program, plotting the same
# values of field 0 from a text file (written by our command line, the column cut out).
#   bench/cold_start_vs_kst.sh [BUILD_DIR [RECORDS]]      (defaults: build, 1000000)
# The machine's memory is warm: the log, the text file and both programs' libraries are read
# once (and each program started once, untimed) before the timed runs; every timed run is a
# fresh process. Three runs each, alternating; the medians and their ratio are printed.
# The screen recorder is scrwatch from ../shared/tools/screen-settle (or $SCREEN_SETTLE): it
# starts the program and tells when the screen last changed before it stayed as it ends.
# Installs xvfb and kst with apt-get when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
records=${2:-1000000}
runs=3
settle_tool=${SCREEN_SETTLE:-$root/../shared/tools/screen-settle}

missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v kst2 >/dev/null || missing+=(kst)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
cmake --build "$build" --target velmora4 velmora4-decode make_sample_log >/dev/null

work=$(mktemp -d)
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$settle_tool/build" "$work/scrwatch" >/dev/null

# The window keeps MAX_RECORDS from conf.ini beside the program: a copy of it with its own.
mkdir -p "$work/bin" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
cp "$build/app/velmora4" "$work/bin/"
printf 'MAX_RECORDS=%s\r\n' "$records" > "$work/bin/conf.ini"
log="$work/log.kss"
"$build/tools/make_sample_log" --frames "$records" -o "$log" >/dev/null
# Field 0 is the first column; the header and the field ends (';') go, the values stay as the
# CSV writes them.
"$build/cli/velmora4-decode" -q -o "$work/all.csv" "$log" >/dev/null
tail -n +2 "$work/all.csv" | cut -d';' -f1 | tr -d '\r' > "$work/field0.txt"
rm "$work/all.csv"
[ "$(wc -l < "$work/field0.txt")" -eq "$records" ] || { echo "field 0 has not $records values" >&2; exit 1; }

display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"

ours=("$work/bin/velmora4" "$log")
kst=(kst2 "$work/field0.txt" -y 1)

# Seconds from the start to the settled screen. The recorder stops after 3 quiet seconds; a
# change of up to 300 pixels is no change, for settling as for quiet: a blinking text cursor,
# or a status text Kst rewrites seconds after its plot is drawn.
settle() {
  local name=$1
  shift
  local out
  out=$("$work/scrwatch" -o "$work/$name" -q 3 -T 180 -s 300 -t 300 -- "$@" 2>/dev/null | tail -n 1)
  echo "$out" >> "$work/recorder.txt"
  sed -n 's/^settle_s=\([0-9.]*\) .*/\1/p' <<< "$out"
}
median() { sort -g | sed -n "$(( (runs + 1) / 2 ))p"; }

cat "$log" "$work/field0.txt" > /dev/null
settle warm-ours "${ours[@]}" > /dev/null
settle warm-kst "${kst[@]}" > /dev/null
ours_times=()
kst_times=()
for i in $(seq "$runs"); do
  ours_times+=("$(settle "ours$i" "${ours[@]}")")
  kst_times+=("$(settle "kst$i" "${kst[@]}")")
  echo "run $i: velmora4 ${ours_times[-1]} s, Kst ${kst_times[-1]} s"
done
ours_median=$(printf '%s\n' "${ours_times[@]}" | median)
kst_median=$(printf '%s\n' "${kst_times[@]}" | median)
echo "records: $records; memory warm, processes fresh; start to settled chart, median of $runs:"
echo "velmora4 LOG: $ours_median s"
echo "kst2 (field 0 from a text file): $kst_median s"
awk -v a="$ours_median" -v b="$kst_median" 'BEGIN { printf "ratio ours/kst = %.2f\n", (b > 0 ? a / b : 0) }'
if [ -n "${KEEP_SCREENS:-}" ]; then
  mkdir -p "$KEEP_SCREENS" && cp "$work"/*.final.ppm "$work/recorder.txt" "$KEEP_SCREENS/"
fi
