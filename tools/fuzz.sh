#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and runs each for SECONDS (default 30), seeded from the
# sample logs and the test data. Crashing inputs land in fuzz/crashes/.
# Usage: tools/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(decoder_fuzz settings_fuzz)

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found, fuzzing skipped"
  exit 0
fi
build="$root/build-fuzz"
if [ ! -f "$build/CMakeCache.txt" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  CXX=clang++ cmake -S "$root/fuzz" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)"

mkdir -p "$root/fuzz/crashes"
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  seeds=()
  for dir in "$root/fuzz/regressions/$target" "$root/examples" "$root/tests/data"; do
    [ "$target" != decoder_fuzz ] && [ "$dir" != "$root/fuzz/regressions/$target" ] && continue
    [ -d "$dir" ] && seeds+=("$dir")
  done
  echo "== $target for ${seconds}s =="
  log="$build/$target.log"
  if "$build/$target" -max_total_time="$seconds" -print_final_stats=1 -max_len=65536 \
       -artifact_prefix="$root/fuzz/crashes/$target-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|new_units_added)' "$log" || true
  else
    echo "$target failed; the end of its output:"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
