#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the package's changelog.Debian.gz (gzip -9n) from the project's history: one entry per
# version, holding the subjects of the commits made while the project had that version (read
# from project(VERSION) in CMakeLists.txt at the commits that changed it), newest first, dated by
# its newest commit. Without git or outside a repository it writes one entry for the version,
# dated now (or SOURCE_DATE_EPOCH). The file is rewritten only when its text changes.
# Usage: debian_changelog.sh SOURCE_DIR PACKAGE VERSION MAINTAINER OUTPUT.gz
set -euo pipefail
source_dir=$1 package=$2 version=$3 maintainer=$4 output=$5
revision=${version##*-}
[ "$revision" != "$version" ] || revision=
text=$(mktemp)
trap 'rm -f "$text"' EXIT

entry_head() { printf '%s (%s) unstable; urgency=medium\n\n' "$package" "$1"; }
entry_tail() { printf '\n -- %s  %s\n' "$maintainer" "$1"; }
# A subject as a bullet, folded to lines of at most 80 characters.
bullet() { printf '%s\n' "$1" | fold -s -w 74 | sed -e '1s/^/  * /' -e '2,$s/^/    /' -e 's/ *$//'; }

if command -v git >/dev/null && git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 &&
   git -C "$source_dir" rev-parse --verify -q HEAD >/dev/null; then
  # The commits that changed the version, and the version each set.
  declare -A bumped=()
  while read -r commit; do
    v=$(git -C "$source_dir" show "$commit:CMakeLists.txt" 2>/dev/null |
        sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' | head -n 1 || true)
    [ -n "$v" ] && bumped[$commit]=$v${revision:+-$revision}
  done < <(git -C "$source_dir" log --format=%H -G'^project\(' -- CMakeLists.txt)

  current=$version open=no
  while IFS=$'\t' read -r commit date subject; do
    if [ "$open" = no ]; then
      [ -s "$text" ] && printf '\n' >> "$text"
      entry_head "$current" >> "$text"
      open=yes entry_date=$date
    fi
    bullet "$subject" >> "$text"
    if [ -n "${bumped[$commit]:-}" ]; then
      # This commit set the version of the entry; older ones belong to the version before.
      entry_tail "$entry_date" >> "$text"
      open=no current=
    fi
    if [ "$open" = no ] && [ -z "$current" ]; then
      current=$(git -C "$source_dir" show "$commit^:CMakeLists.txt" 2>/dev/null |
                sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' | head -n 1 || true)
      current=${current:-0}${revision:+-$revision}
    fi
  done < <(git -C "$source_dir" log --format=$'%H\t%aD\t%s')
  [ "$open" = no ] || entry_tail "$entry_date" >> "$text"
else
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then now=$(date -u -R -d "@$SOURCE_DATE_EPOCH"); else now=$(date -u -R); fi
  { entry_head "$version"; bullet "Built from a source tree without its history."; entry_tail "$now"; } >> "$text"
fi

plain=${output%.gz}
if [ ! -f "$output" ] || ! cmp -s "$text" "$plain"; then
  cp "$text" "$plain"
  gzip -9n -c "$plain" > "$output.new"
  mv "$output.new" "$output"
fi
