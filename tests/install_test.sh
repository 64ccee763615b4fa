#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and checks what a desktop makes of it: both
# programs, a valid desktop entry, the icon, and .kss files known as our type and opened by us.
# Usage: install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/velmora4 bin/velmora4-decode share/applications/velmora4.desktop \
         share/mime/packages/velmora4-kss.xml share/icons/hicolor/scalable/apps/velmora4.svg; do
  [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
[ "$("$prefix/bin/velmora4" --version)" = "$version" ] || { echo "velmora4 --version"; exit 1; }
[ "$("$prefix/bin/velmora4-decode" --version)" = "$version" ] || { echo "velmora4-decode --version"; exit 1; }

if command -v desktop-file-validate >/dev/null; then
  # Hints count too: a clean entry says nothing.
  hints=$(desktop-file-validate "$prefix/share/applications/velmora4.desktop" 2>&1) || { echo "$hints"; exit 1; }
  [ -z "$hints" ] || { echo "$hints"; exit 1; }
fi
if command -v update-mime-database >/dev/null && command -v xdg-mime >/dev/null; then
  export XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$prefix/home-data" \
         XDG_CONFIG_HOME="$prefix/home-config" XDG_CURRENT_DESKTOP=X-Generic
  update-mime-database "$prefix/share/mime" >/dev/null
  update-desktop-database "$prefix/share/applications" 2>/dev/null || true
  printf "\300\000QZ9ZQ-1\011\300" > "$prefix/pass.kss"
  type=$(xdg-mime query filetype "$prefix/pass.kss")
  [ "$type" = "application/x-velmora4-kss" ] || { echo "filetype of pass.kss: $type"; exit 1; }
  app=$(xdg-mime query default application/x-velmora4-kss)
  [ "$app" = "velmora4.desktop" ] || { echo "default for application/x-velmora4-kss: $app"; exit 1; }
fi
echo "install test passed"
