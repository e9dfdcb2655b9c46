#!/usr/bin/env bash
# The real program's file dialogs on an 800 x 600 screen with a window manager, at 96 and at
# 144 dpi: each dialog, with the frame that the window manager draws around it (thicker than
# the main window's: a resizable dialog gets a grip along its bottom edge), lies within the
# screen.
# Usage: file_dialogs_small_screen.sh KESTRUNE TITLE   (TITLE: the window's caption)
set -euo pipefail
program=$(realpath "$1")
title=$2
if [[ ${3:-} != --inside ]]; then
  # A virtual display of its own (as the tests run side by side).
  virtual_display=$(dirname "$(realpath "$0")")/../../scripts/lib/on-virtual-display
  exec "$virtual_display" "-screen 0 800x600x24 -dpi 96" "$0" "$program" "$title" --inside
fi

screen_width=800
screen_height=600
# Not in /tmp: the file dialogs look at the entries around the folder they show, and a
# mount point in /tmp that does not answer (another program's) would hold them up.
work=$(mktemp -d -p /var/tmp)
mkdir -m 700 "$work/home"
export XDG_CACHE_HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_RUNTIME_DIR=$work/home
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "file_dialogs_small_screen: $*" >&2
  echo "0 passed, 1 failed"
  exit 1
}

# "LEFT TOP RIGHT BOTTOM" of window $1 with the frame the window manager reports, and the
# frame's bottom edge; the frame's edges are 0 while the window manager has drawn none.
frame_of() {
  local x y w h left right above below
  eval "$(xwininfo -id "$1" | awk '
    /Absolute upper-left X/ {print "x=" $NF} /Absolute upper-left Y/ {print "y=" $NF}
    /Width:/ {print "w=" $NF} /Height:/ {print "h=" $NF}')"
  read -r left right above below < <(xprop -id "$1" _NET_FRAME_EXTENTS |
    sed -n 's/.*= *//p' | tr -d ',') || true
  echo "$((x - ${left:-0})) $((y - ${above:-0})) $((x + w + ${right:-0}))" \
    "$((y + h + ${below:-0})) ${below:-0}"
}

# Waits for the dialog titled $1 and until it lies, framed, within the screen.
expect_on_screen() {
  local dialog left top right bottom grip
  dialog=$(timeout 30 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1)
  [[ -n $dialog ]] || fail "$2: no dialog \"$1\""
  for _ in $(seq 100); do
    read -r left top right bottom grip < <(frame_of "$dialog")
    ((grip > 0 && left >= 0 && top >= 0 && right <= screen_width && bottom <= screen_height)) &&
      break
    sleep 0.1
  done
  ((grip > 0)) || fail "$2: the window manager reports no frame around \"$1\""
  ((left >= 0 && top >= 0 && right <= screen_width && bottom <= screen_height)) ||
    fail "$2: the dialog \"$1\", framed, spans $left,$top to $right,$bottom on ${screen_width}x${screen_height}"
  echo "file_dialogs_small_screen: $2: \"$1\" framed from $left,$top to $right,$bottom"
  xdotool key Escape
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "$2: the dialog \"$1\" did not close on Escape"
}

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 300); do  # 30 seconds at most: a loaded machine may take many
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

mkdir -p "$work/tree/sub"
for dpi in 96 144; do
  # Set while the window manager holds the display open.
  echo "Xft.dpi: $dpi" | xrdb -nocpp -merge
  (cd "$work" && exec "$program" "$work/tree") &
  window_pid=$!
  pids+=("$window_pid")
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^${title//./\\.}\$" | head -n 1)
  [[ -n $window ]] || fail "$dpi dpi: the window did not appear"
  xdotool windowactivate --sync "$window"
  # The focus starts in the start folder's field; the result file's is the ninth tab stop.
  xdotool key alt+Down
  expect_on_screen "Найти каталог" "$dpi dpi"
  xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Tab Tab alt+Down
  expect_on_screen "Список" "$dpi dpi"
  xdotool key alt+F4
  timeout 20 tail --pid="$window_pid" -f /dev/null || fail "$dpi dpi: the window did not close"
done
echo "2 passed, 0 failed"
