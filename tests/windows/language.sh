#!/usr/bin/env bash
# kestrune-cli.exe's language under wine: the user's interface language (wine takes it from
# LANG, LC_MESSAGES or LC_ALL), LANGUAGE before it as in GNU programs, and English for a
# language without a catalogue; its messages and --help in English and Russian, each line
# of --help at most 80 columns. The locales come from localedef in a folder of the test's.
#   language.sh WINE KESTRUNE_CLI_EXE      (wine set up as scripts/windows does)
set -euo pipefail
wine=$1
cli=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir locale
for locale in ru_RU en_US; do
  # localedef says 1 for warnings about parts of the locale that nothing here reads.
  localedef -i "$locale" -f UTF-8 "locale/$locale.UTF-8" >/dev/null 2>&1 || [[ $? -eq 1 ]]
done

failed=0
passed=0
# run VARIABLE=VALUE... -- ARGUMENT...: what the program writes, only those variables of
# the language set; its exit status does not count.
run() {
  local variables=()
  while [[ $1 != -- ]]; do
    variables+=("$1")
    shift
  done
  shift
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG LOCPATH="$work/locale" "${variables[@]}" \
    "$wine" "$cli" "$@" </dev/null 2>&1 | tr -d '\r' || true
}
expect() {  # expect WHAT EXPECTED ACTUAL
  if [[ $2 == "$3" ]]; then
    passed=$((passed + 1))
  else
    echo "FAILED: $1: expected [$2], got [$3]"
    failed=$((failed + 1))
  fi
}

# The characters of the longest line on standard input.
widest_line() {
  local LC_ALL=C.UTF-8 line widest=0
  while IFS= read -r line; do
    ((${#line} > widest)) && widest=${#line}
  done
  echo "$widest"
}

english='kestrune-cli: unrecognized option "--bogus"'
russian='kestrune-cli: неизвестный параметр "--bogus"'
while read -r language variables; do
  # shellcheck disable=SC2086
  said=$(run $variables -- --bogus | head -1)
  expect "$variables" "${!language}" "$said"
done <<'CASES'
english LANG=en_US.UTF-8
english LANG=C
russian LANG=ru_RU.UTF-8
russian LC_ALL=ru_RU.UTF-8
russian LANG=en_US.UTF-8 LANGUAGE=ru:en
russian LANG=en_US.UTF-8 LANGUAGE=de:ru_RU
english LANG=ru_RU.UTF-8 LANGUAGE=en
english LANG=ru_RU.UTF-8 LANGUAGE=de
english LANG=ru_RU.UTF-8 LANGUAGE=C
CASES

# The messages of a usage error and of a start folder that isn't there, and --help.
expect "English usage error" "$english
Try 'kestrune-cli --help' for more information." "$(run LANG=en_US.UTF-8 -- --bogus)"
expect "Russian usage error" "$russian
Подробнее: kestrune-cli --help" "$(run LANG=ru_RU.UTF-8 -- --bogus)"
expect "English missing folder" "kestrune-cli: missing: No such file or directory" \
  "$(run LANG=en_US.UTF-8 -- -o - missing)"
expect "Russian missing folder" "kestrune-cli: missing: нет такого файла или папки" \
  "$(run LANG=ru_RU.UTF-8 -- -o - missing)"
for locale in en_US ru_RU; do
  help=$(run LANG=$locale.UTF-8 -- --help)
  case $locale in
    en_US) first='Usage: kestrune-cli [OPTION]... [FOLDER [DEPTH]]' ;;
    ru_RU) first='Использование: kestrune-cli [ПАРАМЕТР]... [ПАПКА [УРОВЕНЬ]]' ;;
  esac
  expect "$locale --help" "$first" "$(head -1 <<<"$help")"
  widest=$(widest_line <<<"$help")
  expect "$locale --help at most 80 columns wide" yes "$([[ $widest -le 80 ]] && echo yes || echo "$widest")"
done

echo "language.sh: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
