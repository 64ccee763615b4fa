#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Loads the bash completions made at build time into bash-completion, as an interactive shell
# would, and completes lines: option names from the --help texts, --format's words, files for
# FILE and .kss logs for plain arguments, nothing for typed values, and field captions (with
# blanks and '#', however the user began quoting them) after the last comma of --fields.
# Usage: completion_test.sh BUILD_DIR
set -o pipefail
build=$(cd "$1" && pwd)
completions="$build/packaging/completions"
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || { echo "bash-completion is not installed"; exit 1; }
compopt() { :; }  # readline's options mean nothing outside an interactive completion

failed=0
# complete WORD...: completes the last word of the line; prints the offers, one a line, sorted.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local function
  function=$(complete -p "$1" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort
}
expect() {  # expect "WHAT" EXPECTED WORD...
  local what=$1 expected=$2 got
  shift 2
  got=$(complete_words "$@")
  if [ "$got" != "$expected" ]; then
    printf '%s: completing [%s]\n  expected: %s\n  got:      %s\n' "$what" "$*" "${expected//$'\n'/|}" "${got//$'\n'/|}"
    failed=1
  fi
}

source "$completions/velmora4-decode" || exit 1
[ -f "$completions/velmora4" ] && source "$completions/velmora4"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir logs && touch pass1.kss pass2.KSS notes.txt

expect "an option by its start" "--format" velmora4-decode --fo
expect "--format's words" $'csv\ninflux\njsonl' velmora4-decode --format ""
expect "plain arguments are logs" $'logs\npass1.kss\npass2.KSS' velmora4-decode ""
expect "FILE is any file" $'logs\nnotes.txt\npass1.kss\npass2.KSS' velmora4-decode -q -o ""
expect "a typed value offers nothing" "" velmora4-decode --kiss-tcp ""
# Every option of the help, and nothing else, when a dash is all there is.
help_options=$("$build/cli/velmora4-decode" --help | grep -E '^ {1,4}-' | sed -E 's/^ +//; s/  .*//' |
               grep -oE '(^|[ ,])--?[A-Za-z0-9][A-Za-z0-9-]*' | tr -d ' ,' | sort -u)
expect "every option of --help" "$help_options" velmora4-decode -

# Captions, through a help text that takes them, as velmora4's --fields does.
printf '%s\n' 'Usage: fieldprog [options] [FILE...]' '' 'Options:' \
  '  --fields "CAPTION,CAPTION"  The fields to chart.' > fields.help
"$build/tools/cli_pages" completion fieldprog kss < fields.help > fieldprog.bash && source fieldprog.bash
expect "a caption, escaped" "Batt #1 Voltage" fieldprog --fields 'Batt\ \#1\ V'
expect "a caption in open double quotes" "X Link" fieldprog --fields '"X L'
expect "captions after the last comma" \
  "$(printf 'Batt #1 Voltage,SolarPanel %s Curr\n' 1 2 3 4 5 6)" fieldprog --fields "'Batt #1 Voltage,Sol"
expect "a closed quote before the comma" "Camera Status,GPS Board Stat" fieldprog --fields '"Camera Status",GP'
[ "$(complete_words fieldprog --fields "" | wc -l)" -eq 43 ] || { echo "not all 43 captions offered"; failed=1; }
if "$build/app/velmora4" --help 2>/dev/null | grep -q -- '--fields'; then
  expect "velmora4's --fields" "Batt #1 Voltage" velmora4 --fields 'Batt\ \#1\ V'
fi

[ "$failed" = 0 ] && echo "completion test passed"
exit "$failed"
