#!/usr/bin/env bash
# Kestrune's installer under wine, in a wine prefix of its own, as a user without an
# administrator: msiexec /i ... /qn puts the programs, the licence and the README in the
# user's local programs folder, the Start menu shortcut "Kestrune" and the Explorer entry
# "Построить дерево папок" on folders and folder backgrounds; the entry's command, read back
# with `reg query` and started by hand, opens the window on that folder (a name with blanks
# and Cyrillic; a drive's root on a background), and kestrune-cli.exe given the same
# arguments lists that folder; msiexec /x leaves no file, folder, shortcut or registry key of
# the install behind. An install over the previous version leaves one copy and one entry in
# the list of installed programs.
#   installer_test.sh BUILD_FOLDER MSI PACKED_FOLDER VERSION
# (a display and wine as scripts/windows sets them up; BUILD_FOLDER holds start_command.exe)
set -euo pipefail
build=$(realpath "$1")
msi=$(realpath "$2")
packed=$(realpath "$3")
version=$4
top=$(cd "$(dirname "$0")/../.." && pwd)
start_command="$build/tests/start_command.exe"

work=$(mktemp -d)
export WINEPREFIX="$build/wineprefix-installer"
# No menu entries or file associations made for the Linux desktop from the Start menu.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work" "$WINEPREFIX"
}
trap cleanup EXIT
wineserver -p 2>/dev/null || true
wine cmd /c exit </dev/null >/dev/null 2>&1
# The window's font where Windows keeps it (without it wine's stand-in font fails on some
# Cyrillic letters).
cp /usr/share/wine/fonts/tahoma.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

failures=0
passed=0
check() {  # DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "installer_test: FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}

# A value of the system, with its line end removed.
windows_value() {
  wine cmd /c "echo $1" </dev/null | tr -d '\r'
}
local_app_data=$(windows_value '%LOCALAPPDATA%')
app_data=$(windows_value '%APPDATA%')
install_dir="$local_app_data\\Programs\\Kestrune"
install_unix=$(winepath -u "$install_dir")
programs_unix=$(winepath -u "$local_app_data\\Programs")
shortcut_unix="$(winepath -u "$app_data")/Microsoft/Windows/Start Menu/Programs/Kestrune.lnk"
entry='HKCU\Software\Classes\Directory\shell\Kestrune'
background='HKCU\Software\Classes\Directory\Background\shell\Kestrune'

msiexec() {  # /i or /x, the package
  wine msiexec "$1" "$(winepath -w "$2")" /qn </dev/null
}

# The default value of KEY (UTF-8), read back as reg prints it (in the console's code page).
registry_default() {
  wine reg query "$1" /ve </dev/null 2>/dev/null | iconv -f CP866 -t UTF-8 |
    sed -n 's/.*REG_SZ    //p' | tr -d '\r'
}
key_exists() {
  wine reg query "$1" </dev/null >/dev/null 2>&1
}
# The number of entries named Kestrune in the lists of installed programs.
installed_entries() {
  local root
  for root in HKCU HKLM; do
    wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s \
      </dev/null 2>/dev/null | tr -d '\r' | grep -c -E '^ +DisplayName +REG_SZ +Kestrune$' || true
  done | awk '{ total += $1 } END { print total + 0 }'
}
installed_version() {
  local root
  for root in HKCU HKLM; do
    wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s \
      </dev/null 2>/dev/null | tr -d '\r' |
      awk '/^HK/ { key = $0 } /DisplayName +REG_SZ +Kestrune$/ { found[key] = 1 }
           /DisplayVersion/ { version[key] = $NF }
           END { for (k in found) print version[k] }'
  done
}

installed_files_match() {
  local file
  for file in kestrune.exe kestrune-cli.exe LICENSE.txt README.txt; do
    cmp -s "$packed/$file" "$install_unix/$file" || return 1
  done
  [[ $(find "$install_unix" -type f | wc -l) -eq 4 ]]
}
# The shortcut names kestrune.exe in the install folder (a .lnk keeps the path in UTF-16 or
# in the ANSI code page).
shortcut_targets_the_window() {
  [[ -f $shortcut_unix ]] || return 1
  local target="$install_dir\\kestrune.exe"
  grep -a -q -F -- "$target" "$shortcut_unix" ||
    iconv -f UTF-16LE -t UTF-8 <"$shortcut_unix" 2>/dev/null | grep -a -q -F -- "$target"
}
nothing_left() {
  [[ ! -e $install_unix && ! -e $programs_unix && ! -e $shortcut_unix ]] || return 1
  ! key_exists "$entry" && ! key_exists "$background" && ! key_exists 'HKCU\Software\Kestrune' ||
    return 1
  [[ $(installed_entries) -eq 0 ]]
}

# A folder as Explorer names it, and what the entry's command started by hand shows of it.
folder="$work/дерево с пробелами"
mkdir -p "$folder/папка"
printf 'x' >"$folder/файл.txt"
folder_windows=$(winepath -w "$folder")
# COMMAND with its placeholder given FOLDER, started as the shell starts it, in $work.
start_entry() {  # COMMAND PLACEHOLDER FOLDER
  local line=${1//$2/$3}
  (cd "$work" && wine "$start_command" "$line" </dev/null 2>&1) | tr -d '\r'
}
entry_opens_the_window_on() {  # COMMAND PLACEHOLDER FOLDER
  local shown
  shown=$(start_entry "$@")
  [[ $shown == "start folder: $3" ]] || {
    echo "installer_test: $1 with $3 showed: $shown" >&2
    return 1
  }
}
# kestrune-cli.exe given the same arguments lists FOLDER into DirTree.txt: its header and
# its entries.
cli_lists() {  # COMMAND PLACEHOLDER FOLDER
  local command=${1/kestrune.exe/kestrune-cli.exe}
  rm -f "$work/DirTree.txt"
  start_entry "$command" "$2" "$3" >/dev/null || return 1
  local listing
  listing=$(iconv -f CP1251 -t UTF-8 <"$work/DirTree.txt" | tr -d '\r')
  local header="$3"
  [[ $header == *\\ ]] || header+="\\"
  [[ $(head -n 1 <<<"$listing") == "$header" ]] || {
    echo "installer_test: the listing of $3 begins: $(head -n 1 <<<"$listing")" >&2
    return 1
  }
  if [[ $3 == "$folder_windows" ]]; then
    grep -q 'папка' <<<"$listing" && grep -q 'файл.txt' <<<"$listing"
  fi
}

# For the user alone, which wine can't show (it never asks for an administrator): no
# ALLUSERS property, and the summary's word count says that no elevation is needed (8).
per_user_package() {
  ! msiinfo export "$msi" Property | grep -q '^ALLUSERS' || return 1
  local word_count
  word_count=$(msiinfo suminfo "$msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
  [[ -n $word_count ]] && (((word_count & 8) != 0))
}
check "the package installs for the user alone, without an administrator" per_user_package

# A clean install.
check "the install ends with status 0" msiexec /i "$msi"
check "the programs, the licence and the README are installed" installed_files_match
check "the Start menu shortcut starts the window" shortcut_targets_the_window
check "one entry in the list of installed programs" test "$(installed_entries)" -eq 1
check "the entry's title" test "$(registry_default "$entry")" = "Построить дерево папок"
check "the background entry's title" test "$(registry_default "$background")" = \
  "Построить дерево папок"
folder_command=$(registry_default "$entry\\command")
background_command=$(registry_default "$background\\command")
check "the folder entry's command" test "$folder_command" = "\"$install_dir\\kestrune.exe\" \"%1\""
check "the background entry's command" test "$background_command" = \
  "\"$install_dir\\kestrune.exe\" \"%V"
check "the folder entry opens the window on the folder" \
  entry_opens_the_window_on "$folder_command" %1 "$folder_windows"
check "the background entry opens the window on the folder" \
  entry_opens_the_window_on "$background_command" %V "$folder_windows"
check "the background entry opens the window on a drive's root" \
  entry_opens_the_window_on "$background_command" %V "C:\\"
check "kestrune-cli.exe with the folder entry's arguments lists the folder" \
  cli_lists "$folder_command" %1 "$folder_windows"
check "kestrune-cli.exe with the background entry's arguments lists the folder" \
  cli_lists "$background_command" %V "$folder_windows"
check "kestrune-cli.exe with the background entry's arguments lists a drive's root" \
  cli_lists "$background_command" %V "C:\\"
check "the uninstall ends with status 0" msiexec /x "$msi"
check "the uninstall leaves nothing" nothing_left

# An upgrade from the previous version.
previous="$work/kestrune-1.1-win64.msi"
"$top/scripts/windows-msi" "$packed" 1.1 "$previous"
check "the previous version installs" msiexec /i "$previous"
check "the previous version is listed" test "$(installed_version)" = 1.1
check "the new version installs over it" msiexec /i "$msi"
check "one entry after the upgrade" test "$(installed_entries)" -eq 1
check "the entry is the new version" test "$(installed_version)" = "$version"
check "one copy of the programs after the upgrade" installed_files_match
check "one Kestrune folder" test "$(find "$programs_unix" -mindepth 1 -maxdepth 1 | wc -l)" -eq 1
check "the new version uninstalls" msiexec /x "$msi"
check "the uninstall after the upgrade leaves nothing" nothing_left

echo "installer_test: $passed passed, $failures failed"
[[ $failures -eq 0 ]]
