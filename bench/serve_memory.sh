#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the replay server holds: peak memory of velmora4-decode --serve-kiss once it serves logs
# of a million telemetry frames (with and without a stamp frame before each), against the logs'
# size and their frames; then how long Ctrl+C takes to end it while it reads an endless input.
#   bench/serve_memory.sh [BUILD_DIR [FRAMES]]      (defaults: build, 1000000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
frames=${2:-1000000}
decode="$build/cli/velmora4-decode"
make_log="$build/tools/make_sample_log"
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found: apt-get install time" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Starts the server on FILE under /usr/bin/time, interrupts it once it serves; sets sent (the
# frames it serves) and peak (its peak memory in bytes).
serve() {
  local log=$1 err timed
  err=$(mktemp -p "$work")
  /usr/bin/time -f 'peak %M' "$decode" --serve-kiss 0 "$log" 2>"$err" &
  timed=$!
  until grep -q '^velmora4-decode: serving' "$err"; do sleep 0.05; done
  kill -INT "$(pgrep -P "$timed")"
  wait "$timed" || true
  sent=$(sed -n 's/^velmora4-decode: serving \([0-9]*\) frames.*/\1/p' "$err")
  peak=$(( $(sed -n 's/^peak //p' "$err") * 1024 ))
}

# The figures of FILE's replay beside the program's own memory (a replay of a tiny log).
report() {
  local log=$1 bytes
  serve "$log"
  bytes=$(stat -c %s "$log")
  awk -v n="$sent" -v peak="$peak" -v b="$bytes" -v own="$own" 'BEGIN {
    printf "  %d frames, log %.1f MB: peak %.1f MB, of it %.1f MB per million frames beyond the log\n",
           n, b / 1e6, peak / 1e6, (peak - own - b) / n
  }'
}

serve "$root/examples/pass1.kss"
own=$peak
echo "velmora4-decode --serve-kiss (its own memory, serving a tiny log: $((own / 1000000)) MB)"

"$make_log" --frames "$frames" --stamp-every 1 -o "$work/stamped.kss" >/dev/null
echo " $frames telemetry frames, a stamp frame before each (as live logs are):"
report "$work/stamped.kss"
"$make_log" --frames "$frames" --stamp-every 0 -o "$work/bare.kss" >/dev/null
echo " $frames telemetry frames, no stamp frames:"
report "$work/bare.kss"
rm -f "$work"/*.kss

# Ctrl+C while /dev/zero is read: from the signal to the end of the process.
echo " Ctrl+C while reading /dev/zero (ms from the signal to the exit):"
for delay in 0.05 0.1 0.2 0.3; do
  python3 - "$decode" "$delay" <<'PY'
import signal, subprocess, sys, time
p = subprocess.Popen([sys.argv[1], "--serve-kiss", "0", "/dev/zero"], stderr=subprocess.PIPE)
time.sleep(float(sys.argv[2]))
sent = time.monotonic()
p.send_signal(signal.SIGINT)
err = p.communicate()[1].decode().strip()
print("  after %s s: %.0f ms, exit %d: %s" % (sys.argv[2], (time.monotonic() - sent) * 1000, p.returncode, err))
PY
done
