#!/usr/bin/env bash
# kestrune-cli.exe under wine writing into a Linux pipe whose reader has gone, as in
# `kestrune-cli.exe -o - DIR | head -1`: it ends quietly with 141, for a listing and for
# --help. wine gives such a write its own error code (ERROR_PIPE_NOT_CONNECTED).
#   reader_gone.sh WINE KESTRUNE_CLI_EXE      (wine set up as scripts/windows does)
set -euo pipefail
wine=$1
cli=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failed=0
check() {  # what status error_file
  local what=$1 status=$2 error
  error=$(cat "$3")
  if [[ $status -ne 141 || -n $error ]]; then
    echo "FAILED: $what: status $status, standard error: $error"
    failed=1
  fi
}

# A listing far longer than a pipe holds: head takes its first line and leaves.
mkdir tree
(cd tree && seq -f "file%g" 1 10000 | xargs touch)
set +e
"$wine" "$cli" -o - tree 2>error.txt | head -1 >first.txt
status=${PIPESTATUS[0]}
set -e
check "-o - | head -1" "$status" error.txt
if [[ $(cat first.txt) != $'tree\\\r' ]]; then
  echo "FAILED: head -1 read \"$(cat first.txt)\""
  failed=1
fi

# A pipe whose reader has gone before the first write: a FIFO opened for reading and
# writing, its reading end then closed, leaves a writer alone.
mkfifo pipe
for arguments in "-o - tree" "--help" "--version"; do
  # shellcheck disable=SC2094  # the same FIFO, on purpose
  exec 3<>pipe 4>pipe
  exec 3<&-
  status=0
  # shellcheck disable=SC2086
  "$wine" "$cli" $arguments >&4 2>error.txt || status=$?
  exec 4>&-
  check "$arguments into a pipe without a reader" "$status" error.txt
done

[[ $failed -eq 0 ]] && echo "PASSED: every write into a pipe without a reader ended quietly with 141"
exit "$failed"
