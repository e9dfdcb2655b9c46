#!/usr/bin/env bash
# The real window started where there is no session bus (DBUS_SESSION_BUS_ADDRESS unset,
# no bus in the runtime folder, or no runtime folder at all), as from a bare X session or a
# terminal without a desktop: shown, its file dialog opened and cancelled, closed. The D-Bus
# library would have dbus-launch start a bus for the display, and dbus-launch and
# dbus-daemon would stay running after the window; none may be left. Skipped (77) where
# dbus-launch (package dbus-x11) is not installed, since nothing can start such a bus there.
# Usage: window_no_session_bus.sh KESTRUNE TITLE   (TITLE: the window's caption)
set -euo pipefail
program=$(realpath "$1")
title=$2
if [[ ${3:-} != --inside ]]; then
  if ! command -v dbus-launch >/dev/null; then
    echo "window_no_session_bus: dbus-launch is not installed (dbus-x11): skipped"
    exit 77
  fi
  # A virtual display of its own (as the tests run side by side).
  virtual_display=$(dirname "$(realpath "$0")")/../../scripts/lib/on-virtual-display
  exec env -u DBUS_SESSION_BUS_ADDRESS "$virtual_display" "-screen 0 1024x768x24 -dpi 96" \
    "$0" "$program" "$title" --inside
fi

work=$(mktemp -d -p /var/tmp)
pids=()
# The processes started for this display: dbus-launch and dbus-daemon that the D-Bus
# library started for the window, whatever their parent.
bus_processes() {
  local pid
  for pid in $(pgrep -x 'dbus-launch|dbus-daemon' || true); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "DISPLAY=$DISPLAY" &&
      echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline")"
  done
  return 0
}
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  bus_processes | while read -r pid _; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "window_no_session_bus: $*" >&2
  echo "0 passed, 1 failed"
  exit 1
}

mkdir -m 700 "$work/home" "$work/runtime" "$work/wm"
export HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_CACHE_HOME=$work/home
XDG_CONFIG_HOME=$work/wm XDG_CACHE_HOME=$work/wm openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 300); do  # 30 seconds at most: a loaded machine may take many
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

passed=0
for runtime in "$work/runtime" ""; do
  what="XDG_RUNTIME_DIR unset"
  [[ -n $runtime ]] && what="XDG_RUNTIME_DIR without a bus"
  if [[ -n $runtime ]]; then
    XDG_RUNTIME_DIR=$runtime "$program" "$work" >"$work/window.log" 2>&1 &
  else
    env -u XDG_RUNTIME_DIR "$program" "$work" >"$work/window.log" 2>&1 &
  fi
  window_pid=$!
  pids+=("$window_pid")
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^${title//./\\.}\$" | head -n 1)
  [[ -n $window ]] || fail "$what: the window did not appear"
  xdotool windowactivate --sync "$window"
  xdotool key alt+Down
  dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Найти каталог$' | head -n 1)
  [[ -n $dialog ]] || fail "$what: the folder dialog did not open"
  xdotool key Escape
  sleep 0.5
  xdotool windowactivate --sync "$window" key alt+F4
  timeout 20 tail --pid="$window_pid" -f /dev/null || fail "$what: the window did not close"
  left=$(bus_processes)
  [[ -z $left ]] || fail "$what: left running after the window: $left"
  echo "window_no_session_bus: $what: no session bus started"
  passed=$((passed + 1))
done
echo "$passed passed, 0 failed"
