#!/usr/bin/env bash
# kestrune-cli.exe --du under wine where no total can be written in its place: a Linux pipe
# and a file opened for appending get the listing whole at the end, held back meanwhile in
# a temporary file of the user's temporary folder that is gone afterwards; a pipe whose
# reader has gone ends the program quietly with 141, as without --du.
#   folder_totals.sh WINE KESTRUNE_CLI_EXE      (wine set up as scripts/windows does)
set -euo pipefail
wine=$1
cli=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failed=0
expect() {  # what expected actual
  if [[ $2 != "$3" ]]; then
    echo "FAILED: $1: expected"$'\n'"$2"$'\n'"got"$'\n'"$3"
    failed=1
  fi
}
# The temporary files that the program could leave in the user's temporary folder.
leftovers() {
  find "${WINEPREFIX:-$HOME/.wine}/drive_c/users" -iname 'kst*.tmp' 2>/dev/null | wc -l
}
before=$(leftovers)

mkdir -p top/a/b
printf 12345 >top/a/b/c
printf 1 >top/d
listing=$'top\\\n|---[              5]  a\n|   `---[              5]  b\n'
listing+=$'|       `---[              5]  >c\n`---[              1]  >d\n'
listing+=$'2 folders, 2 files, 6 bytes\n'
run=("$wine" "$cli" -o - --du --report --lf --utf8 --sort=name top)

set +e
out=$(LANGUAGE=en "${run[@]}" 2>error.txt | cat; echo "status ${PIPESTATUS[0]}")
set -e
expect "--du to a pipe" "${listing}status 0" "$out"
expect "--du to a pipe: standard error" "" "$(cat error.txt)"

echo kept >appended.txt
status=0
LANGUAGE=en "${run[@]}" >>appended.txt 2>error.txt || status=$?
expect "--du to a file opened for appending" "kept"$'\n'"${listing}status 0" \
  "$(cat appended.txt; echo "status $status")"

# A listing far longer than a pipe holds: head takes its first line and leaves.
mkdir wide
(cd wide && seq -f "file%g" 1 10000 | xargs touch)
set +e
"$wine" "$cli" -o - --du wide 2>error.txt | head -1 >/dev/null
status=${PIPESTATUS[0]}
set -e
expect "--du to a pipe whose reader went away" "status 141, " "status $status, $(cat error.txt)"

expect "temporary files left behind" "$before" "$(leftovers)"
[[ $failed -eq 0 ]] && echo "PASSED: --du reached a pipe and a file opened for appending"
exit "$failed"
