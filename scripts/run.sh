#!/usr/bin/env bash
# Installs what is missing, builds, and decodes a sample log with the command-line decoder.
# Any arguments are passed to velmora4-decode instead of the sample log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
if [ $# -eq 0 ]; then
  set -- -o - "$root/examples/pass1.kss"
fi
exec "$root/build/cli/velmora4-decode" "$@"
