#!/usr/bin/env bash
# The real program in a real X server with a window manager: start it with a folder and a
# depth on its command line, find the whole window, frame included, centred on the screen,
# reach Start with the keyboard, compare the result file with kestrune-cli's listing of the
# same folder, close the window with Alt+F4 and expect exit status 0. Then list to a
# standard output whose reader has gone: an error box, no crash. Then, under the limits that
# `ulimit` sets: a low soft limit of open files does not cut a deep chain short, and a
# file-size limit brings the error box, not the end of the program. Last, at 144 dpi: the
# window one and a half times as large, and centred too.
# Usage: window_end_to_end.sh KESTRUNE KESTRUNE-CLI TITLE   (TITLE: the window's caption)
set -euo pipefail
program=$(realpath "$1")
cli=$(realpath "$2")
window_title=$3
if [[ ${4:-} != --inside ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$0" "$program" "$cli" "$window_title" --inside
fi

screen_width=1024
screen_height=768
work=$(mktemp -d)
# The window manager's log and the toolkit's settings and runtime folder stay in here.
mkdir -m 700 "$work/home"
export XDG_CACHE_HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_RUNTIME_DIR=$work/home
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "window_end_to_end: $*" >&2
  echo "0 passed, 1 failed"
  exit 1
}

# Waits for an error box, presses its OK with Enter and waits until it has gone; the
# program must stay up all the while.
answer_error_box() {
  local box=
  for _ in $(seq 100); do
    kill -0 "$window_pid" 2>/dev/null || fail "the window vanished $1"
    box=$(xdotool search --onlyvisible --name '^Ошибка$' 2>/dev/null | head -n 1) || true
    [[ -n $box ]] && break
    sleep 0.1
  done
  [[ -n $box ]] || fail "no error box $1"
  sleep 0.5
  xdotool key Return
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^Ошибка$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the error box $1 did not close on Enter"
}

# Waits for the program's window and activates it; its id is left in $window.
activate_window() {
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^${window_title//./\\.}\$" | head -n 1)
  [[ -n $window ]] || fail "$1 did not appear"
  xdotool windowactivate --sync "$window"
  sleep 0.5
}

# "LEFT TOP WIDTH HEIGHT" of the window $window with the frame the window manager reports.
frame_geometry() {
  local x y w h left right above below
  eval "$(xwininfo -id "$window" | awk '
    /Absolute upper-left X/ {print "x=" $NF} /Absolute upper-left Y/ {print "y=" $NF}
    /Width:/ {print "w=" $NF} /Height:/ {print "h=" $NF}')"
  read -r left right above below < <(xprop -id "$window" _NET_FRAME_EXTENTS |
    sed -n 's/.*= *//p' | tr -d ',') || true
  echo "$((x - ${left:-0})) $((y - ${above:-0})) $((w + ${left:-0} + ${right:-0}))" \
    "$((h + ${above:-0} + ${below:-0})) ${above:-0}"
}

# Waits until the window $window, frame included, is centred on the screen, within SLACK
# pixels (a scale of 1.5 rounds each side to whole pixels), and prints where it is.
expect_centred() {
  local slack=$1 left top width height title dx dy
  for _ in $(seq 100); do
    read -r left top width height title < <(frame_geometry)
    dx=$((left - (screen_width - width) / 2))
    dy=$((top - (screen_height - height) / 2))
    ((title > 0 && dx * dx <= slack * slack && dy * dy <= slack * slack)) && break
    sleep 0.1
  done
  ((title > 0)) || fail "the window manager reports no frame"
  ((dx * dx <= slack * slack && dy * dy <= slack * slack)) ||
    fail "the frame ${width}x${height} at $left,$top is not centred on the screen"
  echo "window_end_to_end: frame ${width}x${height} at $left,$top on ${screen_width}x${screen_height}"
}

# Closes the window with Alt+F4 and expects the program to end with status 0.
close_window() {
  local status=0
  xdotool key alt+F4
  timeout 20 tail --pid="$window_pid" -f /dev/null || fail "$1 did not close"
  wait "$window_pid" || status=$?
  [[ $status -eq 0 ]] || fail "exit status $status$2"
}

mkdir -p "$work/tree/Папка/Вложенная/Глубже" "$work/tree/docs"
touch "$work/tree/Папка/Вложенная/Глубже/deep.txt" "$work/tree/Папка/Файл.txt" \
  "$work/tree/docs/a b.txt" "$work/tree/.hidden"

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

# The default result file, DirTree.txt, lands in the program's current folder.
(cd "$work" && exec "$program" "$work/tree" 2) &
window_pid=$!
pids+=($window_pid)
activate_window "the window"
expect_centred 0

# Focus starts in the start folder field; Start is the tenth tab stop.
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Tab Tab Tab Return

"$cli" -o "$work/expected.txt" "$work/tree" 2
for _ in $(seq 100); do
  cmp -s "$work/DirTree.txt" "$work/expected.txt" && break
  sleep 0.1
done
cmp "$work/DirTree.txt" "$work/expected.txt" || fail "the result file differs"

close_window "the window" ""

# An empty result file name writes the listing to standard output; with its reader gone
# the refused write brings the error box, and the program stays.
mkdir "$work/wide"
for i in $(seq 40); do touch "$work/wide/file$i.txt"; done
(cd "$work" && exec "$program" "$work/wide") > >(true) &
window_pid=$!
pids+=($window_pid)
activate_window "the second window"
# The result file name is the ninth tab stop; Start follows it.
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Tab Tab ctrl+a BackSpace Tab Return
answer_error_box "for the refused write"
close_window "the second window" " after the refused write"

# A chain of 100 folders needs more descriptors than the soft limit of 32 allows.
limits=$work/limits
folder=$limits/chain
for _ in $(seq 100); do folder=$folder/d; done
mkdir -p "$folder"
# 40 folders of 80 files: a listing of about 150 KiB, more than the file-size limit.
for i in $(seq -w 40); do
  mkdir -p "$limits/wide/folder-$i"
  seq -f "$limits/wide/folder-$i/a-file-with-a-long-name-%03g.txt" 80 | xargs touch
done
under_limits() { (cd "$limits" && ulimit -S -n 32 && ulimit -S -f 64 && exec "$program" "$1") & }

under_limits "$limits/chain"
window_pid=$!
pids+=($window_pid)
activate_window "the window under limits"
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Tab Tab Tab Return
"$cli" -o "$work/expected-chain.txt" "$limits/chain"
for _ in $(seq 100); do
  cmp -s "$limits/DirTree.txt" "$work/expected-chain.txt" && break
  sleep 0.1
done
cmp "$limits/DirTree.txt" "$work/expected-chain.txt" ||
  fail "the deep chain under a low limit of open files differs"
close_window "the window under limits" " after the deep chain"

under_limits "$limits/wide"
window_pid=$!
pids+=($window_pid)
activate_window "the window under a file-size limit"
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Tab Tab Tab Return
answer_error_box "at the file-size limit"
# The file holds the whole 128-byte blocks below the limit of 64 KiB.
"$cli" -o "$work/expected-wide.txt" "$limits/wide"
cmp -s "$limits/DirTree.txt" <(head -c 65536 "$work/expected-wide.txt") ||
  fail "the file cut at the file-size limit is not the listing's first 64 KiB"
close_window "the window under a file-size limit" " after the file-size limit"

# A desktop at 144 dpi says so with the Xft.dpi resource (set while the window manager holds
# the display open: the server forgets its resources when its last client leaves).
echo "Xft.dpi: 144" | xrdb -nocpp -merge
(cd "$work" && exec "$program" "$work/tree") &
window_pid=$!
pids+=($window_pid)
activate_window "the window at 144 dpi"
expect_centred 1
size=$(xwininfo -id "$window" | awk '/Width:/ {w = $NF} /Height:/ {print w "x" $NF}')
[[ $size == 55[34]x38[78] ]] || fail "the window at 144 dpi is $size, not 1.5 times 369x258"
close_window "the window at 144 dpi" ""
echo "5 passed, 0 failed"
