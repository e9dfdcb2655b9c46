#!/usr/bin/env bash
# A whole session of the real program in a real X server, with a session bus as every
# desktop has: start, the folder dialog cancelled and then used, the file dialog cancelled
# and then used, a run, Open result (through a stand-in xdg-open that notes its argument),
# a run aborted, close. The session's home, configuration, cache, data, runtime and
# temporary folders are fresh folders of the test's; listed before and after, they differ
# by the result file alone, and the program writes nothing on standard error. Twice: with
# XDG_RUNTIME_DIR set, and with it unset (the toolkit would then warn and make a runtime
# folder of its own in the temporary folder).
# Usage: window_writes_nothing.sh KESTRUNE KESTRUNE-CLI TITLE   (TITLE: the window's caption)
set -euo pipefail
program=$(realpath "$1")
cli=$(realpath "$2")
title=$3
if [[ ${4:-} != --inside ]]; then
  # A virtual display of its own (as the tests run side by side).
  virtual_display=$(dirname "$(realpath "$0")")/../../scripts/lib/on-virtual-display
  exec dbus-run-session -- "$virtual_display" "-screen 0 1024x768x24 -dpi 96" \
    "$0" "$program" "$cli" "$title" --inside
fi

# Not in /tmp: the file dialogs look at every entry beside a typed path, and a mount point
# in /tmp that does not answer (another program's) would hold them up.
work=$(mktemp -d -p /var/tmp)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "window_writes_nothing: $*" >&2
  echo "0 passed, 1 failed"
  exit 1
}

# Waits until COMMAND succeeds, for at most 30 seconds (a loaded machine may take many).
wait_for() {
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The test's own: the window manager's files and the stand-in xdg-open.
mkdir -p "$work/test/bin" "$work/test/wm"
cat >"$work/test/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/test/opened"
EOF
chmod +x "$work/test/bin/xdg-open"

XDG_CONFIG_HOME=$work/test/wm XDG_CACHE_HOME=$work/test/wm openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_for eval "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'" ||
  fail "the window manager did not start"

# Every file under the session's folder: type, name, size, permissions, and for a file its
# time of change (a folder's changes with the entries made in it, which are listed anyway).
list_session() {
  find "$session" -printf '%y %p %s %m ' \( -type d -printf '\n' -o -printf '%T@\n' \) | sort
}

# The window's id, once it shows a window titled NAME.
window_titled() {
  timeout 30 xdotool search --sync --onlyvisible --name "^${1//./\\.}\$" 2>/dev/null | head -n 1
}

# Waits for a dialog titled NAME to show, or with "gone" to go and the window to have the
# focus again.
dialog() {
  if [[ ${2:-} == gone ]]; then
    wait_for eval "! xdotool search --onlyvisible --name '^$1\$' >/dev/null 2>&1" ||
      fail "the dialog \"$1\" did not close"
    xdotool windowactivate --sync "$window"
    # The window manager says the window is active before the toolkit has taken the focus
    # back; a click sent at once may find the field before it does, and the keys then go
    # to the field that had the focus before the dialog.
    sleep 0.5
  else
    window_titled "$1" >/dev/null || fail "no dialog \"$1\""
  fi
}

# One whole session; the program's standard error lands in $work/test/stderr.
session_once() {
  local how=$1
  session=$work/session-$how
  mkdir -p "$session"
  mkdir -m 700 "$session/home" "$session/runtime" "$session/tmp"
  mkdir -p "$session/tree/chosen/Вложенная" "$session/tree/other" "$session/cwd" "$session/out"
  touch "$session/tree/chosen/Файл.txt" "$session/tree/chosen/Вложенная/a b.txt"
  # Enough folders that a run lasts long enough to be aborted, at least sometimes.
  seq -f "$session/tree/other/folder-%04g" 2000 | xargs mkdir
  local result=$session/out/list.txt
  list_session >"$work/test/before"
  rm -f "$work/test/opened"

  local runtime=(XDG_RUNTIME_DIR="$session/runtime")
  [[ $how == without-runtime ]] && runtime=(-u XDG_RUNTIME_DIR)
  (cd "$session/cwd" && exec env "${runtime[@]}" HOME="$session/home" \
    XDG_CONFIG_HOME="$session/home/.config" XDG_CACHE_HOME="$session/home/.cache" \
    XDG_DATA_HOME="$session/home/.local/share" TMPDIR="$session/tmp" \
    PATH="$work/test/bin:$PATH" "$program" "$session/tree/other" 2>"$work/test/stderr") &
  window_pid=$!
  pids+=("$window_pid")
  window=$(window_titled "$title") || true
  [[ -n $window ]] || fail "$how: the window did not appear"
  xdotool windowactivate --sync "$window"

  # The focus starts in the start folder's field: its dialog, cancelled, then used.
  xdotool key alt+Down
  dialog "Найти каталог"
  xdotool key Escape
  dialog "Найти каталог" gone
  xdotool key alt+Down
  dialog "Найти каталог"
  xdotool type --delay 20 "$session/tree/chosen"
  xdotool key Return
  dialog "Найти каталог" gone

  # The result file's field (a click at its place in the window), and its dialog.
  xdotool mousemove --window "$window" 100 202 click 1 key ctrl+a BackSpace alt+Down
  dialog "Список"
  xdotool key Escape
  dialog "Список" gone
  xdotool key alt+Down
  dialog "Список"
  xdotool type --delay 20 "$result"
  xdotool key Return
  dialog "Список" gone

  # Start; the listing is that of the chosen folder, in the chosen file.
  xdotool mousemove --window "$window" 68 236 click 1
  "$cli" -o "$work/test/expected.txt" "$session/tree/chosen"
  wait_for cmp -s "$result" "$work/test/expected.txt" ||
    fail "$how: the result file is not the listing of the folder chosen in the dialog"

  # Open result hands the file to the desktop.
  xdotool mousemove --window "$window" 300 236 click 1
  wait_for test -s "$work/test/opened" || fail "$how: Open result ran no xdg-open"
  grep -q "/out/list.txt$" "$work/test/opened" ||
    fail "$how: xdg-open was given $(cat "$work/test/opened")"

  # A run of the large folder, with Abort pressed at once; then close, kept until the run
  # has returned.
  xdotool mousemove --window "$window" 100 34 click 1 key ctrl+a type "$session/tree"
  xdotool mousemove --window "$window" 68 236 click 1 mousemove --window "$window" 184 236 click 1
  xdotool windowactivate --sync "$window" key alt+F4
  timeout 20 tail --pid="$window_pid" -f /dev/null || fail "$how: the window did not close"
  local status=0
  wait "$window_pid" || status=$?
  [[ $status -eq 0 ]] || fail "$how: exit status $status"

  [[ ! -s $work/test/stderr ]] || fail "$how: the window wrote on standard error: $(cat "$work/test/stderr")"
  list_session >"$work/test/after"
  local changes
  changes=$(diff "$work/test/before" "$work/test/after" | grep '^[<>]' |
    grep -v "^> f $result " || true)
  [[ -z $changes ]] || fail "$how: the session changed more than the result file:
$changes"
  grep -q "^f $result " "$work/test/after" || fail "$how: no result file"
  echo "window_writes_nothing: $how: only $result written"
}

session_once with-runtime
session_once without-runtime
echo "2 passed, 0 failed"
