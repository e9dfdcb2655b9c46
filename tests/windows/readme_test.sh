#!/usr/bin/env bash
# The README.txt that the zip and the installer carry, as Notepad reads it: UTF-8 with a
# byte-order mark, valid throughout, CR LF at every line end and no other CR or LF, naming the
# version of the build, with no placeholder left.
#   readme_test.sh ZIP MSI VERSION
set -euo pipefail
zip=$(realpath "$1")
msi=$(realpath "$2")
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "readme_test: $1: $2" >&2
  failures=$((failures + 1))
}

check_readme() {  # WHERE FILE
  local where=$1 file=$2
  [[ -s $file ]] || {
    fail "$where" "no README.txt"
    return
  }
  [[ $(head -c 3 "$file" | od -An -tx1 | tr -d ' \n') == efbbbf ]] ||
    fail "$where" "no byte-order mark"
  iconv -f UTF-8 -t UTF-8 "$file" >/dev/null 2>&1 || fail "$where" "not valid UTF-8"
  # Every LF follows a CR, and every CR comes before an LF.
  local bytes
  bytes=$(od -An -v -tx1 "$file" | tr -s ' \n' '  ')
  [[ $bytes != *"0a"* ]] && fail "$where" "no line at all"
  [[ " $bytes " =~ [^d]\ 0a || " $bytes " =~ ^\ 0a ]] && fail "$where" "a line ends in LF alone"
  [[ " $bytes " =~ 0d\ ([^0]|0[^a]) || $bytes == *"0d " ]] && fail "$where" "a CR without LF"
  [[ $(tail -c 2 "$file" | od -An -tx1 | tr -d ' \n') == 0d0a ]] ||
    fail "$where" "the last line has no CR LF"
  grep -q -F "Kestrune $version " "$file" || fail "$where" "the version $version is not named"
  grep -q '@[A-Z_]*@' "$file" && fail "$where" "a placeholder is left"
  return 0
}

unzip -p "$zip" "*/README.txt" >"$work/zip-README.txt"
check_readme "the zip" "$work/zip-README.txt"
mkdir "$work/msi"
(cd "$work/msi" && msiextract "$msi" >/dev/null)
check_readme "the installer" "$(find "$work/msi" -name README.txt | head -n 1)"
cmp -s "$work/zip-README.txt" "$(find "$work/msi" -name README.txt | head -n 1)" ||
  fail "the installer" "a README.txt other than the zip's"

if [[ $failures -ne 0 ]]; then
  echo "readme_test: $failures failed"
  exit 1
fi
echo "readme_test: passed"
