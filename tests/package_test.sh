#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package and installs it as a user would (apt-get install ./velmora4_*.deb),
# then checks the installed programs: velmora4-decode decodes the sample logs to the golden CSV,
# and velmora4 starts from the desktop entry's own command under a virtual X server. Before that,
# lintian checks the package (an error fails the test; warnings and notes are printed), and after
# it, man finds both manual pages. The package is removed again unless it was installed before.
# Needs root (or sudo) for apt-get.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

work=$(mktemp -d)
was_installed=no
dpkg-query -W -f='${Status}' velmora4 2>/dev/null | grep -q "install ok installed" && was_installed=yes
cleanup() {
  rm -rf "$work"
  if [ "$was_installed" = no ]; then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -q velmora4 >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/velmora4_*.deb)
echo "package: $(basename "$deb") ($(dpkg-deb -f "$deb" Depends))"
# Tags lintian would not raise on a package of the archive: it is no upload, so it closes no bug.
lintian_status=0
lintian --fail-on error --display-info --suppress-tags initial-upload-closes-no-bugs "$deb" \
  >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.log" | sed 's/^/lintian: /' || true
[ "$lintian_status" = 0 ] || { echo "package test: lintian reports errors"; exit 1; }
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; echo "package test: apt-get install failed"; exit 1; }

fail() { echo "package test: $*"; exit 1; }
for f in /usr/bin/velmora4 /usr/bin/velmora4-decode /usr/share/applications/velmora4.desktop \
         /usr/share/mime/packages/velmora4-kss.xml /usr/share/icons/hicolor/scalable/apps/velmora4.svg \
         /usr/share/man/man1/velmora4.1.gz /usr/share/man/man1/velmora4-decode.1.gz \
         /usr/share/bash-completion/completions/velmora4 /usr/share/bash-completion/completions/velmora4-decode \
         /usr/share/doc/velmora4/copyright /usr/share/doc/velmora4/changelog.Debian.gz; do
  dpkg -L velmora4 | grep -qx "$f" || fail "$f is not in the package"
done
# man finds the installed pages by name (unless this system's dpkg leaves manual pages out).
for page in velmora4 velmora4-decode; do
  if [ -f "/usr/share/man/man1/$page.1.gz" ]; then
    MANPAGER=cat MANWIDTH=2000 man "$page" 2>&1 | grep -q -- "--version" || fail "man $page does not show the page"
  else
    echo "package test: dpkg here leaves out /usr/share/man, so man $page is not tried"
  fi
done

cd "$work"
cp "$root"/examples/pass*.kss .
velmora4-decode -q -o run.csv pass3.kss pass1.kss pass2.kss >/dev/null
cmp run.csv "$root/tests/data/examples_run.csv" || fail "the installed velmora4-decode decodes differently"

# The menu's command, with a log for %F; it must come up and stay up.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/velmora4.desktop)
read -r -a command <<< "${exec_line//%F/$work/pass1.kss}"
xvfb-run -a "${command[@]}" >"$work/window.log" 2>&1 &
runner=$!
sleep 4
if ! kill -0 "$runner" 2>/dev/null; then
  cat "$work/window.log"
  fail "velmora4 started from the menu entry ('$exec_line') ended at once"
fi
# Only the installed program's process, not a velmora4 someone else runs from a build folder.
installed=()
for pid in $(pgrep -x velmora4 || true); do
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = /usr/bin/velmora4 ] && installed+=("$pid")
done
[ ${#installed[@]} -gt 0 ] || fail "velmora4 is not running under the virtual X server"
kill "${installed[@]}"
wait "$runner" 2>/dev/null || true
echo "package test passed"
