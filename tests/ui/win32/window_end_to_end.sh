#!/usr/bin/env bash
# kestrune.exe under wine on an X display with a window manager, driven like a user with
# xdotool: start it with a folder and a depth, find the window by its title, its client area
# 369 x 258 and the whole window, frame included, centred on the screen; reach Start with Tab
# and Enter and compare the result file with kestrune-cli.exe's; a bad depth limit brings the
# error box and touches nothing; Abort cuts a long run short; a close during a run waits for
# the run, whose file is then complete; Alt+F4 ends the program with status 0 every time.
#   window_end_to_end.sh KESTRUNE.EXE KESTRUNE-CLI.EXE TITLE   (wine set up as scripts/windows
#   does; TITLE: the window's caption)
set -euo pipefail
program=$(realpath "$1")
cli=$(realpath "$2")
window_title=$3
here=$(dirname "$(realpath "$0")")
if [[ -z ${DISPLAY:-} ]]; then
  exec "$here/with_display.sh" "$0" "$@"
fi
wine=$(command -v wine64 || command -v wine)

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "window_end_to_end_win32: $*" >&2
  echo "0 passed, 1 failed"
  exit 1
}
passed=0
pass() { passed=$((passed + 1)); }

read -r screen_width screen_height < <(xwininfo -root | awk '/Width:/ {w = $NF} /Height:/ {print w, $NF}')

# A window manager, unless the display has one.
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi

# Starts the program in $work with ARGUMENTS; its wine process is $window_pid.
start_program() {
  (cd "$work" && exec "$wine" "$program" "$@") &
  window_pid=$!
  pids+=($window_pid)
}

# Waits for the program's window and activates it; its id is left in $window.
activate_window() {
  window=$(timeout 60 xdotool search --sync --onlyvisible --name "^${window_title//./\\.}\$" | head -n 1)
  [[ -n $window ]] || fail "$1 did not appear"
  xdotool windowactivate --sync "$window"
  sleep 0.5
}

# "LEFT TOP WIDTH HEIGHT TITLE-HEIGHT" of $window's client area and of its frame.
client_geometry() {
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {print x, y, w, $NF}'
}
frame_geometry() {
  local x y w h left right above below
  read -r x y w h < <(client_geometry)
  read -r left right above below < <(xprop -id "$window" _NET_FRAME_EXTENTS |
    sed -n 's/.*= *//p' | tr -d ',') || true
  echo "$((x - ${left:-0})) $((y - ${above:-0})) $((w + ${left:-0} + ${right:-0}))" \
    "$((h + ${above:-0} + ${below:-0})) ${above:-0}"
}

# Clicks the point LEFT, TOP of the client area (96-dpi pixels, as the window table gives
# them) with the mouse.
click_at() {
  local x y w h
  read -r x y w h < <(client_geometry)
  xdotool mousemove --sync $((x + $1)) $((y + $2)) click 1
}

# Closes the window with Alt+F4 and expects the program to end with status 0.
close_window() {
  local status=0
  xdotool key alt+F4
  timeout 60 tail --pid="$window_pid" -f /dev/null || fail "$1 did not close"
  wait "$window_pid" || status=$?
  [[ $status -eq 0 ]] || fail "exit status $status $1"
}

# Waits until FILE has stopped growing for half a second.
wait_until_still() {
  local size=-1 now
  for _ in $(seq 600); do
    now=$(stat -c %s "$1" 2>/dev/null || echo 0)
    [[ $now == "$size" ]] && return 0
    size=$now
    sleep 0.5
  done
  fail "$1 kept growing"
}

mkdir -p "$work/tree/Папка/Вложенная/Глубже" "$work/tree/docs"
touch "$work/tree/Папка/Вложенная/Глубже/deep.txt" "$work/tree/Папка/Файл.txt" \
  "$work/tree/docs/a b.txt" "$work/tree/.hidden"
tree=$(winepath -w "$work/tree")
(cd "$work" && "$wine" "$cli" -o expected.txt "$tree" 2 </dev/null)

# The default result file, DirTree.txt, lands in the program's current folder.
start_program "$tree" 2
activate_window "the window"
read -r left top width height < <(client_geometry)
[[ ${width}x$height == 369x258 ]] || fail "the client area is ${width}x$height, not 369x258"
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "the window shows no 32 x 32 icon"
read -r left top width height title < <(frame_geometry)
((title > 0)) || fail "the window manager reports no frame"
dx=$((left - (screen_width - width) / 2))
dy=$((top - (screen_height - height) / 2))
((dx * dx <= 1 && dy * dy <= 1)) ||
  fail "the frame ${width}x$height at $left,$top is not centred on ${screen_width}x$screen_height"
pass

# Focus starts in the start folder field; Start is the tenth tab stop.
xdotool key --delay 100 Tab Tab Tab Tab Tab Tab Tab Tab Tab Return
for _ in $(seq 100); do
  cmp -s "$work/DirTree.txt" "$work/expected.txt" && break
  sleep 0.2
done
cmp "$work/DirTree.txt" "$work/expected.txt" || fail "the result file differs from kestrune-cli's"
pass

# A bad depth limit: the error box, and the result file is not touched. Start is eight tab
# stops after the depth field (176, 48).
echo "earlier listing" >"$work/DirTree.txt"
click_at 200 58
xdotool key --delay 100 ctrl+a BackSpace 0 Tab Tab Tab Tab Tab Tab Tab Tab Return
box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ошибка$' | head -n 1) ||
  fail "no error box for the depth limit 0"
[[ -n $box ]] || fail "no error box for the depth limit 0"
xdotool windowactivate --sync "$box" key Return
for _ in $(seq 100); do
  xdotool search --onlyvisible --name '^Ошибка$' >/dev/null 2>&1 || break
  sleep 0.1
done
kill -0 "$window_pid" 2>/dev/null || fail "the program ended with the error box"
[[ $(cat "$work/DirTree.txt") == "earlier listing" ]] || fail "a refused run touched the file"
close_window "after the error box"
pass

# A tree of 54,000 entries, which takes the window seconds to list under wine.
for i in $(seq -w 80); do
  mkdir -p "$work/big/folder-$i"
  for j in $(seq -w 40); do
    mkdir "$work/big/folder-$i/sub-$j"
    touch "$work/big/folder-$i/sub-$j/"{a,b,c,d,e,f,g,h}{1,2}-file.txt
  done
done
big=$(winepath -w "$work/big")
(cd "$work" && "$wine" "$cli" -o big-expected.txt "$big" </dev/null)

# Abort during the run: once the file has begun to grow, Abort (140, 224, 89 x 25) is
# clicked; the file is then cut short, and Start works again.
rm -f "$work/DirTree.txt"
start_program "$big"
activate_window "the window for Abort"
click_at 68 236 # Start
for _ in $(seq 200); do
  [[ -s $work/DirTree.txt ]] && break
  sleep 0.05
done
click_at 184 236 # Abort
wait_until_still "$work/DirTree.txt"
aborted=$(stat -c %s "$work/DirTree.txt")
full=$(stat -c %s "$work/big-expected.txt")
((aborted > 0 && aborted < full)) || fail "Abort left $aborted of $full bytes"
[[ $(head -n 1 "$work/DirTree.txt") == "$(head -n 1 "$work/big-expected.txt")" ]] ||
  fail "the aborted listing does not start as the full one"
pass

# Start works again, and a close during the run waits until the run has returned: the file
# is complete.
rm -f "$work/DirTree.txt"
click_at 68 236 # Start
for _ in $(seq 200); do
  [[ -s $work/DirTree.txt ]] && break
  sleep 0.05
done
close_window "during a run"
cmp "$work/DirTree.txt" "$work/big-expected.txt" || fail "the run closed during its walk differs"
pass
echo "$passed passed, 0 failed"
