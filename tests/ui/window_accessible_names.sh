#!/usr/bin/env bash
# The real window's accessible tree, read through AT-SPI as a screen reader reads it, in a
# real X server with a session bus and the accessibility bus that the session bus starts.
# Usage: window_accessible_names.sh KESTRUNE TITLE   (TITLE: the window's caption)
set -euo pipefail
program=$(realpath "$1")
title=$2
here=$(dirname "$(realpath "$0")")
if [[ ${3:-} != --inside ]]; then
  # A virtual display of its own (as the tests run side by side).
  virtual_display=$(dirname "$(realpath "$0")")/../../scripts/lib/on-virtual-display
  exec dbus-run-session -- "$virtual_display" "-screen 0 1024x768x24 -dpi 96" \
    "$0" "$program" "$title" --inside
fi

work=$(mktemp -d)
window_pid=
cleanup() {
  if [[ -n $window_pid ]]; then kill "$window_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -m 700 "$work/runtime"
(cd "$work" && exec env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_RUNTIME_DIR="$work/runtime" \
  "$program" "$work") &
window_pid=$!
# The system's Python, which has the AT-SPI bindings, whatever python3 comes first on PATH.
if /usr/bin/python3 "$here/accessible_names.py" "$title"; then
  echo "1 passed, 0 failed"
else
  echo "0 passed, 1 failed"
  exit 1
fi
