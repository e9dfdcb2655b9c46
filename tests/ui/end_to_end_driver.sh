# shellcheck shell=bash disable=SC2154 # name, title and window_pid are the sourcing script's
# What the end-to-end tests of both windows share, sourced by each: a temporary folder, the
# window manager, finding the window, its place and frame, the places of its controls, its
# error boxes, closing it, and counting the cases. The sourcing script sets $name (its name
# in messages), $title (the window's caption) and, when it starts the program itself,
# $window_pid. It finds the window as $window.

driver_dir=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
form_description=$driver_dir/../../src/ui/form_description.cpp

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
pass() { passed=$((passed + 1)); }
fail() {
  echo "$name: $*" >&2
  echo "$passed passed, 1 failed"
  exit 1
}
finish() { echo "$passed passed, 0 failed"; }

read -r screen_width screen_height < <(xwininfo -root | awk '/Width:/ {w = $NF} /Height:/ {print w, $NF}')

# Starts a window manager, unless the display has one, and waits up to 30 seconds for it (a
# loaded machine may take many).
start_window_manager() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  local openbox=$! deadline=$((SECONDS + 30))
  pids+=("$openbox")
  while ((SECONDS < deadline)); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$openbox" 2>/dev/null || fail "the window manager ended: $(cat "$work/openbox.log")"
    sleep 0.1
  done
  fail "the window manager did not start in 30 seconds: $(cat "$work/openbox.log")"
}

# Waits up to SECONDS (30) for the program's window and activates it; its id is left in
# $window.
activate_window() {
  window=$(timeout "${2:-30}" xdotool search --sync --onlyvisible --name "^${title//./\\.}\$" |
    head -n 1)
  [[ -n $window ]] || fail "$1 did not appear"
  xdotool windowactivate --sync "$window"
  sleep 0.5
}

# "LEFT TOP WIDTH HEIGHT" of $window's client area.
client_geometry() {
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {print x, y, w, $NF}'
}

# "LEFT TOP WIDTH HEIGHT TITLE-HEIGHT" of $window with the frame the window manager reports.
frame_geometry() {
  local x y w h left right above below
  read -r x y w h < <(client_geometry)
  read -r left right above below < <(xprop -id "$window" _NET_FRAME_EXTENTS |
    sed -n 's/.*= *//p' | tr -d ',') || true
  echo "$((x - ${left:-0})) $((y - ${above:-0})) $((w + ${left:-0} + ${right:-0}))" \
    "$((h + ${above:-0} + ${below:-0})) ${above:-0}"
}

# Waits until $window, frame included, is centred on the screen, within SLACK pixels (a
# scale of 1.5 rounds each side to whole pixels), and prints where it is.
expect_centred() {
  local slack=$1 left top width height frame_title dx dy
  for _ in $(seq 100); do
    read -r left top width height frame_title < <(frame_geometry)
    dx=$((left - (screen_width - width) / 2))
    dy=$((top - (screen_height - height) / 2))
    ((frame_title > 0 && dx * dx <= slack * slack && dy * dy <= slack * slack)) && break
    sleep 0.1
  done
  ((frame_title > 0)) || fail "the window manager reports no frame"
  ((dx * dx <= slack * slack && dy * dy <= slack * slack)) ||
    fail "the frame ${width}x${height} at $left,$top is not centred on the screen"
  echo "$name: frame ${width}x${height} at $left,$top on ${screen_width}x${screen_height}"
}

# "LEFT TOP WIDTH HEIGHT" of CONTROL (ButtonStart, ...) in the window's table, in 96-dpi
# pixels of the client area.
place_of() {
  local row
  row=$(grep -E "\"$1\", +kInWindow, +\{" "$form_description") || fail "no control $1 in the table"
  sed -E 's/.*\{([0-9]+), *([0-9]+), *([0-9]+), *([0-9]+)\}.*/\1 \2 \3 \4/' <<<"$row"
}

# Clicks the middle of CONTROL with the mouse (a window at 96 dpi).
click_control() {
  local x y w h left top width height
  read -r x y w h < <(client_geometry)
  read -r left top width height < <(place_of "$1")
  xdotool mousemove --sync $((x + left + width / 2)) $((y + top + height / 2)) click 1
}

# Waits for an error box, presses its OK with Enter and waits until it has gone; the
# program must stay up all the while.
answer_error_box() {
  local box=
  for _ in $(seq 300); do
    kill -0 "$window_pid" 2>/dev/null || fail "the window vanished $1"
    box=$(xdotool search --onlyvisible --name '^Ошибка$' 2>/dev/null | head -n 1) || true
    [[ -n $box ]] && break
    sleep 0.1
  done
  [[ -n $box ]] || fail "no error box $1"
  sleep 0.5
  xdotool windowactivate --sync "$box" key Return
  for _ in $(seq 100); do
    if ! xdotool search --onlyvisible --name '^Ошибка$' >/dev/null 2>&1; then
      kill -0 "$window_pid" 2>/dev/null || fail "the program ended with the error box $1"
      return 0
    fi
    sleep 0.1
  done
  fail "the error box $1 did not close on Enter"
}

# Closes the window with Alt+F4 and expects the program to end with status 0 within
# SECONDS (60).
close_window() {
  local status=0
  xdotool key alt+F4
  timeout "${2:-60}" tail --pid="$window_pid" -f /dev/null || fail "$1 did not close"
  wait "$window_pid" || status=$?
  [[ $status -eq 0 ]] || fail "exit status $status $1"
}

# Waits until FILE is the same as EXPECTED, then says whether it is.
expect_same() {
  for _ in $(seq 200); do
    cmp -s "$1" "$2" && return 0
    sleep 0.1
  done
  cmp "$1" "$2" || fail "$3"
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

# The small tree that both windows list first.
make_small_tree() {
  mkdir -p "$work/tree/Папка/Вложенная/Глубже" "$work/tree/docs"
  touch "$work/tree/Папка/Вложенная/Глубже/deep.txt" "$work/tree/Папка/Файл.txt" \
    "$work/tree/docs/a b.txt" "$work/tree/.hidden"
}
