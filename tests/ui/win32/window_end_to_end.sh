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
title=$3
here=$(dirname "$(realpath "$0")")
if [[ -z ${DISPLAY:-} ]]; then
  exec "$here/with_display.sh" "$0" "$@"
fi
wine=$(command -v wine64 || command -v wine)

name=window_end_to_end_win32
# shellcheck source=tests/ui/end_to_end_driver.sh
source "$here/../end_to_end_driver.sh"
start_window_manager

# Starts the program in $work with ARGUMENTS; its wine process is $window_pid.
start_program() {
  (cd "$work" && exec "$wine" "$program" "$@") &
  window_pid=$!
  pids+=("$window_pid")
}

make_small_tree
tree=$(winepath -w "$work/tree")
(cd "$work" && "$wine" "$cli" -o expected.txt "$tree" 2 </dev/null)

# The default result file, DirTree.txt, lands in the program's current folder.
start_program "$tree" 2
activate_window "the window" 60
read -r left top width height < <(client_geometry)
[[ ${width}x$height == 369x258 ]] || fail "the client area is ${width}x$height, not 369x258"
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "the window shows no 32 x 32 icon"
expect_centred 1
pass

# Focus starts in the start folder field; Start is the tenth tab stop.
xdotool key --delay 100 Tab Tab Tab Tab Tab Tab Tab Tab Tab Return
expect_same "$work/DirTree.txt" "$work/expected.txt" "the result file differs from kestrune-cli's"
pass

# A bad depth limit: the error box, and the result file is not touched. Start is eight tab
# stops after the depth field.
echo "earlier listing" >"$work/DirTree.txt"
click_control EditMaxLevel
xdotool key --delay 100 ctrl+a BackSpace 0 Tab Tab Tab Tab Tab Tab Tab Tab Return
answer_error_box "for the depth limit 0"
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

# Abort during the run: once the file has begun to grow, Abort is clicked; the file is then
# cut short, and Start works again.
rm -f "$work/DirTree.txt"
start_program "$big"
activate_window "the window for Abort" 60
click_control ButtonStart
for _ in $(seq 200); do
  [[ -s $work/DirTree.txt ]] && break
  sleep 0.05
done
click_control ButtonAbort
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
click_control ButtonStart
for _ in $(seq 200); do
  [[ -s $work/DirTree.txt ]] && break
  sleep 0.05
done
close_window "during a run"
cmp "$work/DirTree.txt" "$work/big-expected.txt" || fail "the run closed during its walk differs"
pass
finish
