#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, from Debian's packages, what is missing for building and running (scripts/install-deps.sh)
# or also for testing (scripts/install-deps.sh --test). Recommended packages are not installed, so
# every package the build needs is named here.
set -euo pipefail

# Building and running both programs; libcurl sends line protocol to a database server, Qt's
# SVG module writes the chart as a drawing.
packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libgl-dev fonts-liberation2
  libcurl4-openssl-dev
)
# Testing: GoogleTest, clang for the fuzzers and sanitizer runtimes, a comma-decimal locale,
# the desktop-integration checks, what building, checking and installing the package needs
# (lintian; man and groff render the manual pages, bash-completion loads the completions), a PDF
# reader for the pass report, and a real time-series database (the tests start their own influxd
# on a loopback port; the package's service is not needed, and in a container without an init
# system it is not started).
test_packages=(
  libgtest-dev googletest influxdb
  clang libclang-rt-dev
  locales desktop-file-utils xdg-utils shared-mime-info libfile-mimeinfo-perl
  dpkg-dev file xvfb xauth poppler-utils lintian man-db groff-base bash-completion
)

# The Windows build of the core and the command line: the cross compiler, Wine to run its
# tests, and GoogleTest's sources (Debian ships no Windows libraries of it), with CMake and
# Ninja to build.
windows_packages=(cmake ninja-build ccache g++-mingw-w64-x86-64-posix wine64 googletest)

case "${1:-}" in
  --test) packages+=("${test_packages[@]}") ;;
  --windows) packages=("${windows_packages[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--test|--windows]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale lets the tests check the decimal separator end to end.
if [ "${1:-}" = --test ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
  if [ -f /etc/locale.gen ]; then
    "${sudo_cmd[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    "${sudo_cmd[@]}" locale-gen >/dev/null || true
  fi
fi
