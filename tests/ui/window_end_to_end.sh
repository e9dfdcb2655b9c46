#!/usr/bin/env bash
# The real program in a real X server with a window manager: start it with a folder and a
# depth on its command line, find the whole window, frame included, centred on the screen,
# reach Start with the keyboard, compare the result file with kestrune-cli's listing of the
# same folder, close the window with Alt+F4 and expect exit status 0. Enter on Start, then
# Enter again, aborts the run: the focus is on Abort while it lasts. Then list to a
# standard output whose reader has gone: an error box, no crash. Then, under the limits that
# `ulimit` sets: a low soft limit of open files does not cut a deep chain short, and a
# file-size limit brings the error box, not the end of the program. Last, at 144 dpi: the
# window one and a half times as large, and centred too.
# Usage: window_end_to_end.sh KESTRUNE KESTRUNE-CLI TITLE   (TITLE: the window's caption)
set -euo pipefail
program=$(realpath "$1")
cli=$(realpath "$2")
title=$3
if [[ ${4:-} != --inside ]]; then
  # A virtual display of its own (as the tests run side by side).
  virtual_display=$(dirname "$(realpath "$0")")/../../scripts/lib/on-virtual-display
  exec "$virtual_display" "-screen 0 1024x768x24 -dpi 96" "$0" "$program" "$cli" "$title" --inside
fi

name=window_end_to_end
# shellcheck source=tests/ui/end_to_end_driver.sh
source "$(dirname "$(realpath "$0")")/end_to_end_driver.sh"
# The window manager's log and the toolkit's settings and runtime folder stay in here.
mkdir -m 700 "$work/home"
export XDG_CACHE_HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_RUNTIME_DIR=$work/home

make_small_tree
start_window_manager

# The default result file, DirTree.txt, lands in the program's current folder.
(cd "$work" && exec "$program" "$work/tree" 2) &
window_pid=$!
pids+=("$window_pid")
activate_window "the window"
expect_centred 0

# Focus starts in the start folder field; Start is the tenth tab stop.
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Tab Tab Tab Return

"$cli" -o "$work/expected.txt" "$work/tree" 2
expect_same "$work/DirTree.txt" "$work/expected.txt" "the result file differs"
close_window "the window"
pass

# Enter on Start begins a run and puts the focus on Abort, where Enter again aborts it. The
# result file is a pipe that the test holds open and reads only after the second Enter, so
# that the run lasts until then.
for i in $(seq -w 20); do
  mkdir -p "$work/long/folder-$i"
  seq -f "$work/long/folder-$i/a-file-with-a-long-name-%04g.txt" 500 | xargs touch
done
"$cli" -o "$work/long-expected.txt" "$work/long"
mkdir "$work/enter"
mkfifo "$work/enter/DirTree.txt"
# A reader without a writer of its own: opened beside a writer that is closed at once.
# shellcheck disable=SC2094 # the same FIFO, on purpose
exec 3<>"$work/enter/DirTree.txt" 4<"$work/enter/DirTree.txt" 3>&-
(cd "$work/enter" && exec "$program" "$work/long") &
window_pid=$!
pids+=("$window_pid")
activate_window "the window for Enter"
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Tab Tab Tab Return
xdotool key Return
timeout 30 cat <&4 >"$work/long.txt" || fail "the run did not end after Enter"
exec 4<&-
aborted=$(stat -c %s "$work/long.txt")
full=$(stat -c %s "$work/long-expected.txt")
((aborted > 0 && aborted < full)) || fail "the second Enter left $aborted of $full bytes"
[[ $(head -n 1 "$work/long.txt") == "$(head -n 1 "$work/long-expected.txt")" ]] ||
  fail "the listing aborted by Enter does not start as the full one"
close_window "the window after Enter"
pass

# An empty result file name writes the listing to standard output; with its reader gone
# the refused write brings the error box, and the program stays.
mkdir "$work/wide"
for i in $(seq 40); do touch "$work/wide/file$i.txt"; done
(cd "$work" && exec "$program" "$work/wide") > >(true) &
window_pid=$!
pids+=("$window_pid")
activate_window "the second window"
# The result file name is the ninth tab stop; Start follows it.
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Tab Tab ctrl+a BackSpace Tab Return
answer_error_box "for the refused write"
close_window "the second window after the refused write"
pass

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
pids+=("$window_pid")
activate_window "the window under limits"
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Tab Tab Tab Return
"$cli" -o "$work/expected-chain.txt" "$limits/chain"
expect_same "$limits/DirTree.txt" "$work/expected-chain.txt" \
  "the deep chain under a low limit of open files differs"
close_window "the window under limits after the deep chain"
pass

under_limits "$limits/wide"
window_pid=$!
pids+=("$window_pid")
activate_window "the window under a file-size limit"
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Tab Tab Tab Return
answer_error_box "at the file-size limit"
# The file holds the whole 128-byte blocks below the limit of 64 KiB.
"$cli" -o "$work/expected-wide.txt" "$limits/wide"
cmp -s "$limits/DirTree.txt" <(head -c 65536 "$work/expected-wide.txt") ||
  fail "the file cut at the file-size limit is not the listing's first 64 KiB"
close_window "the window under a file-size limit after the file-size limit"
pass

# A desktop at 144 dpi says so with the Xft.dpi resource (set while the window manager holds
# the display open: the server forgets its resources when its last client leaves).
echo "Xft.dpi: 144" | xrdb -nocpp -merge
(cd "$work" && exec "$program" "$work/tree") &
window_pid=$!
pids+=("$window_pid")
activate_window "the window at 144 dpi"
expect_centred 1
size=$(xwininfo -id "$window" | awk '/Width:/ {w = $NF} /Height:/ {print w "x" $NF}')
[[ $size == 55[34]x38[78] ]] || fail "the window at 144 dpi is $size, not 1.5 times 369x258"
close_window "the window at 144 dpi"
pass
finish
