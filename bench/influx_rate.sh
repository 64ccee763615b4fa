#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Lines per second that reach a real influxd from a large log:
#   bench/influx_rate.sh [BUILD_DIR [MEGABYTES]]      (defaults: build, 200)
# Generates the log with make_sample_log, starts influxd (Debian's influxdb package) on loopback
# ports of its own with a temporary data folder, posts the log with velmora4-decode
# --influx-url, counts the points stored, prints the figures and stops influxd again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
megabytes=${2:-200}
decode="$build/cli/velmora4-decode"
make_log="$build/tools/make_sample_log"
influxd=$(command -v influxd) || { echo "influxd not found: apt-get install influxdb" >&2; exit 1; }

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A loopback port nothing answers on.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}
http_port=$(free_port)
rpc_port=$(free_port)
cat > "$work/influxdb.conf" <<CONF
reporting-disabled = true
bind-address = "127.0.0.1:$rpc_port"
[meta]
  dir = "$work/meta"
[data]
  dir = "$work/data"
  wal-dir = "$work/wal"
  query-log-enabled = false
[monitor]
  store-enabled = false
[http]
  bind-address = "127.0.0.1:$http_port"
  log-enabled = false
[logging]
  level = "warn"
CONF

# About 123 bytes a telemetry frame with a time-stamp frame before every fourth.
frames=$((megabytes * 1000000 / 123))
"$make_log" --seed 7 --frames "$frames" -o "$work/big.kss" >/dev/null
bytes=$(stat -c %s "$work/big.kss")

"$influxd" -config "$work/influxdb.conf" > "$work/influxd.log" 2>&1 &
pid=$!
base="http://127.0.0.1:$http_port"
for _ in $(seq 100); do
  curl -s --noproxy '*' -o /dev/null -w '%{http_code}' "$base/ping" 2>/dev/null | grep -q 204 && break
  sleep 0.2
done
curl -s --noproxy '*' -XPOST "$base/query" --data-urlencode 'q=CREATE DATABASE bench' >/dev/null

seconds() { date +%s.%N; }
start=$(seconds)
"$decode" -q --format influx -o /dev/null "$work/big.kss" >/dev/null
formatted=$(seconds)
"$decode" -q --influx-url "$base/write?db=bench" "$work/big.kss" >/dev/null
posted=$(seconds)
stored=$(curl -s --noproxy '*' -G "$base/query" -H 'Accept: application/csv' --data-urlencode 'db=bench' \
  --data-urlencode 'q=SELECT count(x_link) FROM velmora4' | tail -n 1 | cut -d, -f4)

awk -v bytes="$bytes" -v frames="$frames" -v lines="$stored" -v t0="$start" -v t1="$formatted" -v t2="$posted" 'BEGIN {
  printf "log:                 %.1f MB\n", bytes / 1e6
  printf "frames in the log:   %d\n", frames
  printf "lines stored:        %d\n", lines
  printf "line protocol only:  %.2f s  (%.0f lines/s, to /dev/null)\n", t1 - t0, lines / (t1 - t0)
  printf "into influxd:        %.2f s  (%.0f lines/s reach the database)\n", t2 - t1, lines / (t2 - t1)
}'
