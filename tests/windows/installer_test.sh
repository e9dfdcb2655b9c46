#!/usr/bin/env bash
# Kestrune's installer under wine, in a wine prefix of its own, as a user without an
# administrator: msiexec /i ... /qn puts the programs, the licence and the README in the
# user's local programs folder, the Start menu shortcut "Kestrune" and the Explorer entry
# "Построить дерево папок" on folders and folder backgrounds; the entry's command, read back
# with `reg query` and started by hand, opens the window on that folder (a name with blanks
# and Cyrillic; a drive's root on a background), and kestrune-cli.exe given the same
# arguments lists that folder. The shortcut opens the window on the user's Documents, where
# its Start writes DirTree.txt; the programs' folder is at the end of the user's Path, so
# that cmd finds kestrune-cli by name, and the uninstall takes it off again. msiexec /x
# leaves no file, folder, shortcut or registry key of the install behind. An install over
# the previous version, or over another build of the same version, leaves one copy and one
# entry in the list of installed programs. The tables are read back as Windows reads them,
# and a double-click shows the dialogs (their screenshots go to BUILD_FOLDER/Testing/installer)
# while /qn shows none.
#   installer_test.sh BUILD_FOLDER MSI PACKED_FOLDER VERSION
# (a display and wine as scripts/windows sets them up; BUILD_FOLDER holds start_command.exe)
set -euo pipefail
build=$(realpath "$1")
msi=$(realpath "$2")
packed=$(realpath "$3")
version=$4
top=$(cd "$(dirname "$0")/../.." && pwd)
start_command="$build/tests/start_command.exe"
screenshots="$build/Testing/installer"
rm -rf "$screenshots"
mkdir -p "$screenshots"

# A wine prefix of the test's own, a home for the folders that wine links into it
# (Documents), and the server's socket folder (under TMPDIR), all removed at the end.
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" HOME="$work/home" TMPDIR="$work/tmp"
# No menu entries or file associations made for the Linux desktop from the Start menu.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
mkdir -p "$WINEPREFIX" "$HOME" "$TMPDIR"
cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$work"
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

# The user's Path, as the registry holds it; empty when there is none.
user_path() {
  wine reg query 'HKCU\Environment' /v Path </dev/null 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *Path *REG_[A-Z_]*SZ *//p'
}
set_user_path() {
  wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$1" /f </dev/null >/dev/null 2>&1
}
path_has_the_programs_once() {
  local entries
  entries=$(tr ';' '\n' <<<"$(user_path)" | grep -c -x -F -- "$install_dir\\" || true)
  [[ $entries -eq 1 ]] || {
    echo "installer_test: the Path after the install: $(user_path)" >&2
    return 1
  }
}
path_begins_with() {
  [[ $(user_path) == "$1"* ]]
}
# The uninstall gives back the Path as it was: wine 8 leaves the separator that stood before
# the part it took off (";" at the end), which Windows removes with it.
path_is_back_to() {
  local now
  now=$(user_path)
  [[ $now == "$1" || $now == "$1;" ]] || {
    echo "installer_test: the Path after the uninstall: $now (before: $1)" >&2
    return 1
  }
}
# A new cmd, as a user opens one after the install, runs kestrune-cli by its name alone (in
# a folder without it).
cmd_finds_the_cli() {
  local answer
  answer=$(cd "$work" && wine cmd /c 'kestrune-cli --version' </dev/null 2>&1 | tr -d '\r')
  [[ $answer == "kestrune-cli $version" ]] || {
    echo "installer_test: kestrune-cli --version in cmd: $answer" >&2
    return 1
  }
}

documents=$(windows_value '%USERPROFILE%\Documents')
documents_unix=$(winepath -u "$documents")
# The Start menu's shortcut opens the window on the user's Documents, and its Start writes the
# default result there, not in the programs' folder.
shortcut_opens_the_window_in_documents() {
  local shown
  shown=$(wine "$start_command" --press-start --shortcut "$(winepath -w "$shortcut_unix")" \
    </dev/null 2>&1 | tr -d '\r')
  [[ $shown == "start folder: $documents" ]] || {
    echo "installer_test: the shortcut showed: $shown" >&2
    return 1
  }
  [[ -s $documents_unix/DirTree.txt && ! -e $install_unix/DirTree.txt ]] || {
    echo "installer_test: DirTree.txt is not in Documents alone" >&2
    return 1
  }
  rm -f "$documents_unix/DirTree.txt"
}

# The tables as Windows reads them.
table() {  # (a table of binary streams is exported into a folder beside it)
  (cd "$work" && msiinfo export "$msi" "$1") | tr -d '\r'
}
summary_in_its_code_page() {
  local summary description
  summary=$(msiinfo suminfo "$msi")
  description=$(sed -n 's/^ *<?define ShortcutDescription = "\(.*\)" ?>$/\1/p' \
    "$top/data/windows/kestrune.wxs")
  grep -q -x -F "Comments: $(iconv -f UTF-8 -t CP1251 <<<"$description")" <<<"$summary" &&
    grep -q -x -F "Template: x64;1049" <<<"$summary" &&
    [[ $(python3 - "$msi" <<'PYTHON'
import ctypes, sys
msi = ctypes.CDLL("libmsi.so.0")
pointer = ctypes.c_void_p
msi.libmsi_database_new.restype = pointer
msi.libmsi_database_new.argtypes = [ctypes.c_char_p, ctypes.c_uint, ctypes.c_char_p, pointer]
msi.libmsi_summary_info_new.restype = pointer
msi.libmsi_summary_info_new.argtypes = [pointer, ctypes.c_uint, pointer]
msi.libmsi_summary_info_get_int.argtypes = [pointer, ctypes.c_int, pointer]
database = msi.libmsi_database_new(sys.argv[1].encode(), 1, None, None)
print(msi.libmsi_summary_info_get_int(msi.libmsi_summary_info_new(database, 0, None), 1, None))
PYTHON
    ) == 1251 ]]
}
programs_carry_their_versions() {
  local files hashes
  files=$(table File)
  hashes=$(table MsiFileHash | cut -f 1)
  for file in kestrune.exe kestrune_cli.exe; do
    awk -F '\t' -v file="$file" -v version="$version" \
      '$1 == file && index($5, version ".") == 1 { found = 1 } END { exit !found }' <<<"$files" ||
      return 1
    ! grep -q -x -F "$file" <<<"$hashes" || return 1
  done
}
installed_entry_value() {  # NAME: the value NAME of Kestrune's entry in the installed programs
  local root
  for root in HKCU HKLM; do
    wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s \
      </dev/null 2>/dev/null | tr -d '\r' |
      awk -v name="$1" '/^HK/ { key = $0 } /DisplayName +REG_SZ +Kestrune$/ { found[key] = 1 }
           $1 == name { value[key] = $0; sub("^ *" name " +REG_[A-Z_]*SZ +", "", value[key]) }
           END { for (k in found) print value[k] }'
  done
}
# The list of installed programs names the install folder; its icon is the product's icon
# (ARPPRODUCTICON, from which Windows writes DisplayIcon: wine 8 does not).
entry_names_the_install_folder() {
  [[ $(installed_entry_value InstallLocation) == "$install_dir\\" ]] || {
    echo "installer_test: InstallLocation: $(installed_entry_value InstallLocation)" >&2
    return 1
  }
  table Property | grep -q -x -F "$(printf 'ARPPRODUCTICON\tkestrune.ico')" &&
    table Icon | grep -q '^kestrune\.ico'
}
product_code() {  # MSI
  msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'
}
installed_product_codes() {
  local root
  for root in HKCU HKLM; do
    wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s \
      </dev/null 2>/dev/null | tr -d '\r' |
      awk '/^HK/ { key = $0 } /DisplayName +REG_SZ +Kestrune$/ { n = split(key, part, "\\"); print part[n] }'
  done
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

check "the summary in the code page it declares, the package's language" summary_in_its_code_page
check "the two programs carry their versions, not a hash" programs_carry_their_versions

# A clean install, over a Path of the user's own.
users_path='C:\mine;%USERPROFILE%\bin'
set_user_path "$users_path"
check "the install ends with status 0" msiexec /i "$msi"
check "the programs, the licence and the README are installed" installed_files_match
check "the Start menu shortcut starts the window" shortcut_targets_the_window
check "one entry in the list of installed programs" test "$(installed_entries)" -eq 1
check "the entry names the install folder and the icon" entry_names_the_install_folder
# What wine's menu builder would write for the Start menu shortcut, and leave after the
# uninstall.
check "no menu file or icon for the Linux desktop" \
  test ! -e "$HOME/.config/menus" -a ! -e "$HOME/.local/share/applications" \
  -a ! -e "$HOME/.local/share/icons"
check "the programs' folder is at the end of the user's Path" path_has_the_programs_once
check "the Path before the install is kept" path_begins_with "$users_path;"
check "cmd finds kestrune-cli by its name" cmd_finds_the_cli
check "the shortcut opens the window in Documents, where Start writes the result" \
  shortcut_opens_the_window_in_documents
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
check "kestrune.exe given a drive's path read as C:\" opens the window on the drive's root" \
  entry_opens_the_window_on "\"$install_dir\\kestrune.exe\" \"%1\"" %1 "C:\\"
check "the uninstall ends with status 0" msiexec /x "$msi"
check "the uninstall leaves nothing" nothing_left
check "the uninstall gives back the user's Path" path_is_back_to "$users_path"

# An upgrade from the previous version, with no Path of the user's own.
wine reg delete 'HKCU\Environment' /v Path /f </dev/null >/dev/null 2>&1
previous="$work/kestrune-1.1-win64.msi"
"$top/scripts/windows-msi" "$packed" 1.1 "$previous"
check "the previous version installs" msiexec /i "$previous"
check "the previous version is listed" test "$(installed_version)" = 1.1
check "the new version installs over it" msiexec /i "$msi"
check "one entry after the upgrade" test "$(installed_entries)" -eq 1
check "the entry is the new version" test "$(installed_version)" = "$version"
check "one copy of the programs after the upgrade" installed_files_match
check "one Kestrune folder" test "$(find "$programs_unix" -mindepth 1 -maxdepth 1 | wc -l)" -eq 1
check "the programs' folder is in the Path once after the upgrade" path_has_the_programs_once

# Another build of the same version replaces the installed one.
again="$work/kestrune-$version-again-win64.msi"
"$top/scripts/windows-msi" "$packed" "$version" "$again"
check "another build of the same version is another product" \
  test "$(product_code "$again")" != "$(product_code "$msi")"
check "another build of the same version installs" msiexec /i "$again"
check "one entry after the same version's install" test "$(installed_entries)" -eq 1
check "the entry is the new build" test "$(installed_product_codes)" = "$(product_code "$again")"
check "the programs' folder is in the Path once" path_has_the_programs_once
check "the new build uninstalls" msiexec /x "$again"
check "the uninstall after the upgrades leaves nothing" nothing_left
check "no Path is left where there was none" test -z "$(user_path)"

# What a double-click shows: the dialogs, driven by the mouse as a user would (their
# positions in the installer's units, 370 x 200 a dialog), a screenshot of each.
dialog_window() {  # TITLE: the window's id once it is shown, within 60 s
  local id
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [[ -n $id ]] && {
      echo "$id"
      return 0
    }
    sleep 0.1
  done
  echo "installer_test: no window \"$1\"" >&2
  return 1
}
click_in() {  # WINDOW X Y (the installer's units)
  local geometry x y width
  geometry=$(xdotool getwindowgeometry --shell "$1")
  x=$(sed -n 's/^X=//p' <<<"$geometry")
  y=$(sed -n 's/^Y=//p' <<<"$geometry")
  width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  xdotool mousemove $((x + $2 * width / 370)) $((y + $3 * width / 370)) click 1
}
shot() {  # NAME
  sleep 0.5  # the dialog drawn
  import -window root "$screenshots/$1.png"
}
# Starts the package as a double-click does; its status goes to $work/ui-status.
start_full_ui() {
  rm -f "$work/ui-status"
  (
    status=0
    wine msiexec /i "$(winepath -w "$msi")" </dev/null >/dev/null 2>&1 || status=$?
    echo "$status" >"$work/ui-status"
  ) &
  ui_process=$!
}
full_ui_ended_with_0() {
  wait "$ui_process"
  [[ $(cat "$work/ui-status") == 0 ]]
}
installs_through_its_dialogs() {
  local window
  start_full_ui
  window=$(dialog_window "Установка Kestrune") || return 1
  shot 1-welcome
  click_in "$window" 251 181  # "Установить"
  # The progress, when it lasts long enough to be seen.
  for _ in $(seq 30); do
    if xdotool search --onlyvisible --name '^Kestrune: идёт работа$' >/dev/null 2>&1; then
      import -window root "$screenshots/2-progress.png"
      break
    fi
    sleep 0.1
  done
  window=$(dialog_window "Kestrune: готово") || return 1
  shot 3-installed
  click_in "$window" 325 181  # "Готово"
  full_ui_ended_with_0 && installed_files_match
}
removes_through_its_dialogs() {
  local window
  start_full_ui
  window=$(dialog_window "Kestrune установлен") || return 1
  shot 4-maintenance
  click_in "$window" 251 181  # "Удалить"
  window=$(dialog_window "Kestrune: готово") || return 1
  shot 5-removed
  click_in "$window" 325 181  # "Готово"
  full_ui_ended_with_0 && nothing_left
}
# /qn: no window of the installer's while it runs.
silent_install_shows_nothing() {
  local seen="$work/windows-seen"
  : >"$seen"
  wine msiexec /i "$(winepath -w "$msi")" /qn </dev/null &
  local install=$!
  while kill -0 "$install" 2>/dev/null; do
    xdotool search --onlyvisible --name 'Kestrune' >>"$seen" 2>/dev/null || true
    sleep 0.1
  done
  wait "$install" && [[ ! -s $seen ]] && installed_files_match
}
check "a double-click installs through the dialogs" installs_through_its_dialogs
check "a double-click on the installed package removes it through the dialogs" \
  removes_through_its_dialogs
check "/qn installs without a window" silent_install_shows_nothing
check "/qn uninstalls" msiexec /x "$msi"
check "nothing left after all" nothing_left

echo "installer_test: $passed passed, $failures failed"
[[ $failures -eq 0 ]]
