#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the manual pages made at build time: each renders without a warning from groff or man,
# has a NAME line the whatis database can read, and names every option its program's --help
# names, so a page can not fall behind its help text.
# Usage: man_page_test.sh BUILD_DIR PROGRAM_PATH...
set -euo pipefail
build=$1
shift
failed=0
fail() { echo "$*"; failed=1; }
for program in "$@"; do
  name=$(basename "$program")
  page="$build/packaging/$name.1.gz"
  [ -f "$page" ] || { fail "$page is missing"; continue; }
  source=$(mktemp)
  zcat "$page" > "$source"
  warnings=$(groff -ww -z -man -K utf8 "$source" 2>&1) || true
  [ -z "$warnings" ] || fail "groff warns about $name.1: $warnings"
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=2000 man --warnings -E UTF-8 -l "$source" 2>"$source.err") ||
    fail "man -l $name.1 failed"
  [ ! -s "$source.err" ] || fail "man warns about $name.1: $(cat "$source.err")"
  whatis=$(lexgrog "$source") || fail "lexgrog cannot read the NAME of $name.1"
  case $whatis in *"\"$name - "*) ;; *) fail "whatis line of $name.1: $whatis" ;; esac
  # Every option that starts an entry of the help's lists.
  options=$("$program" --help | grep -E '^ {1,4}-' | sed -E 's/^ +//; s/  .*//' | grep -oE '(^|[ ,])--?[A-Za-z0-9][A-Za-z0-9-]*' | tr -d ' ,' | sort -u)
  [ -n "$options" ] || fail "no options found in $name --help"
  for option in $options; do
    # As a word of its own, in any of the page's sections.
    grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|\$)" <<< "$rendered" || fail "$name.1 lacks $option"
  done
  rm -f "$source" "$source.err"
done
[ "$failed" = 0 ] && echo "man page test passed"
exit "$failed"
