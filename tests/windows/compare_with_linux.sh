#!/usr/bin/env bash
# Lists one fixture tree with kestrune-cli.exe under wine and with the Linux kestrune-cli,
# for a table of options, and compares the bytes: the same lines, "\" for "/". wine gives a
# folder's entries sorted, so the Linux program lists in name order in the C locale, and the
# fixture's names sort alike in both (no capitals, nothing beyond U+FFFF).
#   compare_with_linux.sh WINDOWS_BUILD LINUX_CLI      (wine set up as scripts/windows does)
set -euo pipefail
windows_cli="$(realpath "$1")/src/app/kestrune-cli.exe"
linux_cli="$(realpath "$2")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$work"
mkdir -p tree/docs/old tree/empty "tree/папка/вложенная" tree/日本 tree/.hidden-folder tree/target
touch tree/readme.txt tree/docs/a.txt tree/docs/old/b.txt "tree/папка/файл ёж.txt" \
  "tree/папка/вложенная/x" tree/日本/名前.txt tree/.hidden tree/target/inside
ln -s target tree/link-to-folder  # listed as a folder, never descended
ln -s ../readme.txt tree/docs/link-to-file
printf '%s\n' 'old/' '*.txt' '!a.txt' >tree/.gitignore

options=(
  ""
  "--flat"
  "--flat --files-only"
  "--no-files"
  "--flat --no-files"
  "--dirs-upper --files-lower"
  "--flat --dirs-upper --files-lower"
  "--prefix=[f]"
  "--prefix="
  "--dos"
  "--flat --dos --dirs-upper"
  "--utf8"
  "--utf8 --lf --flat"
  "--style=ascii"
  "--style=windows --prefix="
  "--dos --style=unicode"
  "--utf8 --style=unicode"
  "--flat --utf8 -0"
  # wine shows a link to a file as a plain file: the kinds are compared on folders alone.
  "--no-files --color=always"
  "--format=json --no-files --dirs-upper"
  # Entry selection (patterns are the programs', not the shell's: see set -f)
  "-I *.txt|empty --flat"
  "-P *.txt --prune"
  "-I docs/** -P [r-z]*"
  "--ignore-case -P *.TXT --flat"
  "--filelimit=2 --flat"
  "--gitignore"
  "--no-hidden --flat"  # wine gives names that begin with a dot the Hidden attribute
)
set -f
failed=0
compared=0
for option in "${options[@]}"; do
  for depth in 255 1 2; do
    # shellcheck disable=SC2086
    LC_ALL=C "$linux_cli" --sort=name -j 1 $option -o linux.txt tree "$depth"
    tr '/' "\\\\" <linux.txt >expected.txt
    for jobs in 1 8; do
      # shellcheck disable=SC2086
      wine "$windows_cli" -j "$jobs" $option -o windows.txt tree "$depth" </dev/null
      compared=$((compared + 1))
      if ! cmp -s expected.txt windows.txt; then
        failed=$((failed + 1))
        echo "DIFFERS: $option, depth $depth, -j $jobs"
        diff <(od -c expected.txt) <(od -c windows.txt) | head -20 || true
      fi
    done
  done
done

# What a line tells and the orders of the entries: sizes and times set, no links (their
# sizes differ between the systems) and no folder's own size shown (Linux gives 4096,
# Windows 0), dates in UTC in both.
mkdir -p details/sub/deeper details/empty
head -c 3500000 /dev/zero >details/big.bin
head -c 5000 /dev/zero >details/sub/f1.txt
head -c 10 /dev/zero >details/sub/deeper/file10
head -c 1 /dev/zero >details/file2
: >details/none
touch -d '2026-06-15 12:00:00 UTC' details/big.bin
touch -d '1969-07-20 20:17:40 UTC' details/sub/f1.txt
touch -d '2105-01-01 00:00:00 UTC' details/sub/deeper/file10
touch -d '2026-06-16 12:00:00 UTC' details/file2 details/none
detail_options=(
  "--flat --files-only -s -D"
  "--flat --files-only --human --timefmt=%Y-%m-%d_%H:%M:%S"
  "--flat --files-only --si --report"
  "--du"
  "--du --human --report"
  "--du --si --no-files"
  "--no-files -F --flat"
  "--flat --files-only --sort=size --filesfirst"  # a folder's own size differs
  "--flat --files-only --sort=mtime -r"
  "--sort=extension --filesfirst -F --prefix="
  "--sort=version --dirsfirst"
)
for option in "${detail_options[@]}"; do
  sort=--sort=name
  [[ $option == *--sort=* ]] && sort=
  # shellcheck disable=SC2086
  TZ=UTC LC_ALL=C "$linux_cli" $sort -j 1 $option -o linux.txt details
  tr '/' "\\\\" <linux.txt >expected.txt
  # The mark of a folder is "/" on both.
  if [[ $option == *-F* ]]; then sed -i '2,$ s|\\\r$|/\r|' expected.txt; fi
  for jobs in 1 8; do
    # shellcheck disable=SC2086
    TZ=UTC wine "$windows_cli" $sort -j "$jobs" $option -o windows.txt details </dev/null
    compared=$((compared + 1))
    if ! cmp -s expected.txt windows.txt; then
      failed=$((failed + 1))
      echo "DIFFERS: $option, -j $jobs"
      diff expected.txt windows.txt | head -20 || true
    fi
  done
done
echo "Windows and Linux listings: $((compared - failed)) passed, $failed failed"
[[ $failed -eq 0 ]]
