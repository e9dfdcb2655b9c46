#!/usr/bin/env bash
# scripts/windows-sign with a throwaway self-signed certificate made here, in a temporary
# folder that goes at the end: the two programs and the installer come out signed, and
# osslsigncode verifies each signature against that certificate, and refuses it against
# another one; without a certificate named, nothing is signed and the script says why.
#   signing_test.sh PACKED_FOLDER MSI
set -euo pipefail
packed=$(realpath "$1")
msi=$(realpath "$2")
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
passed=0
check() {  # DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "signing_test: FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}

certificate() {  # NAME: NAME.pem and NAME-key.pem, for code signing, valid for a day
  openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Kestrune test $1" \
    -addext extendedKeyUsage=codeSigning -keyout "$work/$1-key.pem" -out "$work/$1.pem" \
    2>/dev/null
}
certificate signer
certificate stranger
files=("$work/kestrune.exe" "$work/kestrune-cli.exe" "$work/kestrune.msi")
cp "$packed/kestrune.exe" "$packed/kestrune-cli.exe" "$work/"
cp "$msi" "$work/kestrune.msi"

unsigned_refused() {
  local answer
  answer=$(env -u KESTRUNE_SIGN_CERT -u KESTRUNE_SIGN_KEY "$top/scripts/windows-sign" \
    "${files[0]}" 2>&1) && return 1
  [[ $answer == *"names no certificate"* ]] && cmp -s "${files[0]}" "$packed/kestrune.exe"
}
check "no certificate named: nothing signed, and why" unsigned_refused
check "the three files are signed" env KESTRUNE_SIGN_CERT="$work/signer.pem" \
  KESTRUNE_SIGN_KEY="$work/signer-key.pem" "$top/scripts/windows-sign" "${files[@]}" >/dev/null
verifies() {  # CERTIFICATE FILE
  osslsigncode verify -CAfile "$1" -in "$2" >/dev/null 2>&1
}
for file in "${files[@]}"; do
  check "$(basename "$file")'s signature verifies" verifies "$work/signer.pem" "$file"
  check "$(basename "$file")'s signature is not another certificate's" \
    eval "! verifies \"$work/stranger.pem\" \"$file\""
done

echo "signing_test: $passed passed, $failures failed"
[[ $failures -eq 0 ]]
