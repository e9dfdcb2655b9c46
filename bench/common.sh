# shellcheck shell=bash disable=SC2154 # bench_build_dir and bench_trees are the sourcing script's
# Sourced by bench/share and bench/cold: the build, the trees, the peers and their timing.
# The sourcing script sets bench_build_dir, bench_trees and bench_tree_cap, and may define
# bench_before_run and bench_after_run (called around every timed run, e.g. to mount).

bench_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_tree_cap=60

bench_die() {
  echo "$(basename "$0"): $*" >&2
  exit 2
}

# bench_configure: installs what is missing and makes the build folder (RelWithDebInfo,
# benchmarks on) when needed.
bench_configure() {
  local build=$bench_build_dir log
  "$bench_top/scripts/deps"
  "$bench_top/bench/deps"
  log=$(mktemp)
  if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$bench_top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKESTRUNE_TESTS=OFF -DKESTRUNE_BENCH=ON >"$log" 2>&1 || { cat "$log" >&2; exit 2; }
  elif ! grep -q '^KESTRUNE_BENCH:[A-Z]*=ON' "$build/CMakeCache.txt"; then
    cmake -S "$bench_top" -B "$build" -DKESTRUNE_BENCH=ON >"$log" 2>&1 || { cat "$log" >&2; exit 2; }
  fi
  rm -f "$log"
  local type
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
  if [[ $type != Release && $type != RelWithDebInfo ]] ||
    grep -q '^KESTRUNE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    bench_die "$build is not a Release or RelWithDebInfo build without sanitizers"
  fi
}

# bench_build TARGET...: builds kestrune-cli, the tree generator and the targets.
bench_build() {
  cmake --build "$bench_build_dir" -j 2 --target kestrune-cli kestrune-make-tree "$@"
  bench_cli=$bench_build_dir/src/app/kestrune-cli
  # A build without read-ahead refuses --jobs; its default is the one-job walk.
  if "$bench_cli" --jobs=1 --version >/dev/null 2>&1; then bench_has_jobs=yes; else bench_has_jobs=no; fi
}

# bench_has_target TARGET: whether the build folder defines that target.
bench_has_target() {
  cmake --build "$bench_build_dir" --target help 2>/dev/null | grep -q "^$1:"
}

# bench_make_tree COUNT: makes (once; reused while its ".ready" summary exists) the synthetic
# tree of COUNT entries, prints its summary and sets bench_tree to its path.
bench_make_tree() {
  bench_tree=$bench_trees/tree-$1
  if [[ ! -f $bench_tree.ready ]]; then
    mkdir -p "$bench_trees"
    rm -rf "$bench_tree"
    echo "Making $bench_tree ..."
    "$bench_build_dir/bench/kestrune-make-tree" "$bench_tree" "$1" >"$bench_tree.ready.part"
    mv "$bench_tree.ready.part" "$bench_tree.ready"
  fi
  cat "$bench_tree.ready"
}

# --- The peers ---------------------------------------------------------------------------
# Each lists everything below a folder into a file in $bench_trees/out. kestrune-cli's
# default (32 jobs) reads every folder ahead; --jobs=1 is the walk alone. The peer "before"
# is another build of kestrune-cli, named by KESTRUNE_BEFORE, to time a change side by side.
bench_peers=(kestrune kestrune-j1 fd8 fd32 find tree)
declare -A bench_label=(
  [kestrune]="kestrune-cli --flat" [kestrune-sort]="kestrune-cli --flat --sort=name"
  [kestrune-j1]="kestrune-cli --jobs=1" [fd8]="fd -u -j8" [fd32]="fd -u -j32"
  [find]="find -printf" [tree]="tree -a -U" [before]="kestrune-cli --flat, before"
  # What a line tells (bench/details): the tree view, plain and with details.
  [kestrune-tree]="kestrune-cli (tree)" [kestrune-sd]="kestrune-cli -s -D"
  [kestrune-du]="kestrune-cli --du" [kestrune-sorted]="kestrune-cli -s --sort=size"
  [tree-sd]="tree -a -s -D -U"
  # The document forms (bench/forms).
  [kestrune-json]="kestrune-cli --format=json"
  [kestrune-csv]="kestrune-cli --format=csv" [kestrune-xml]="kestrune-cli --format=xml"
  [kestrune-html]="kestrune-cli --format=html" [tree-json]="tree -a -J -U"
  [tree-xml]="tree -a -X -U"
)

# bench_choose_peers "PEER...": the peers to run instead of the script's own; every one must
# be known.
bench_choose_peers() {
  local peer
  read -r -a bench_peers <<<"$1"
  for peer in "${bench_peers[@]}"; do
    [[ -n ${bench_label[$peer]:-} ]] || bench_die "unknown peer: $peer (known: ${!bench_label[*]})"
    [[ $peer != before || -x ${KESTRUNE_BEFORE:-} ]] ||
      bench_die "the peer before needs KESTRUNE_BEFORE, the path of another kestrune-cli"
  done
}

# bench_peer PEER FOLDER OUTPUT
bench_peer() {
  case $1 in
    kestrune) "$bench_cli" --flat -o "$3" "$2" ;;
    kestrune-sort) "$bench_cli" --flat --sort=name -o "$3" "$2" ;;
    kestrune-j1) "$bench_cli" --flat --jobs=1 -o "$3" "$2" ;;
    before) "$KESTRUNE_BEFORE" --flat -o "$3" "$2" ;;
    fd8) fdfind -u -j8 . "$2" >"$3" ;;
    fd32) fdfind -u -j32 . "$2" >"$3" ;;
    find) find "$2" -printf '%p\n' >"$3" ;;
    tree) timeout "$bench_tree_cap" tree -a -n --charset=ascii -U --noreport -o "$3" "$2" ;;
    kestrune-tree) "$bench_cli" -o "$3" "$2" ;;
    kestrune-sd) "$bench_cli" -s -D -o "$3" "$2" ;;
    kestrune-du) "$bench_cli" --du -o "$3" "$2" ;;
    kestrune-sorted) "$bench_cli" -s --sort=size -o "$3" "$2" ;;
    tree-sd) timeout "$bench_tree_cap" tree -a -n --charset=ascii -U --noreport -s -D -o "$3" "$2" ;;
    # The document forms (bench/forms).
    kestrune-json | kestrune-csv | kestrune-xml | kestrune-html)
      "$bench_cli" --format="${1#kestrune-}" -o "$3" "$2" ;;
    tree-json) timeout "$bench_tree_cap" tree -a -J -U -o "$3" "$2" ;;
    tree-xml) timeout "$bench_tree_cap" tree -a -X -U -o "$3" "$2" ;;
  esac
}

# The peers that run: without --jobs, "--jobs=1" is the default run and is not run twice.
bench_running_peers() {
  local peer
  for peer in "${bench_peers[@]}"; do
    [[ $peer = kestrune-j1 && $bench_has_jobs = no ]] || echo "$peer"
  done
}

# --- Timing ------------------------------------------------------------------------------
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A bench_samples bench_skipped bench_lines

# bench_time_peer PEER FOLDER: one timed run; appends "wall cpu" (seconds; CPU is user +
# system) to bench_samples[PEER], or marks the peer skipped when it ran past its cap.
bench_time_peer() {
  local out=$bench_trees/out/$1.txt times status=0
  rm -f "$out"
  sync -f "$bench_trees/out" 2>/dev/null || true
  times=$(mktemp)
  if declare -F bench_before_run >/dev/null; then bench_before_run; fi
  { TIMEFORMAT='%3R %3U %3S' && time bench_peer "$1" "$2" "$out" 2>>"$bench_trees/out/errors.log"; } \
    2>"$times" || status=$?
  if declare -F bench_after_run >/dev/null; then bench_after_run; fi
  if [[ $1 = tree* && $status -eq 124 ]]; then
    bench_skipped[$1]="skipped (>$bench_tree_cap s)"
  else
    [[ $status -eq 0 ]] || echo "warning: ${bench_label[$1]} exited with $status" >&2
    bench_samples[$1]+="$(awk '{ print $1, $2 + $3 }' "$times")"$'\n'
    bench_lines[$1]=$(wc -l <"$out")
  fi
  rm -f "$times"
}

# bench_rounds ROUNDS FOLDER: times every running peer ROUNDS times on FOLDER; each round's
# first peer is one place on from the round before's.
bench_rounds() {
  local rounds=$1 folder=$2 r i peers
  mapfile -t peers < <(bench_running_peers)
  bench_samples=() bench_skipped=() bench_lines=()
  rm -f "$bench_trees/out/errors.log"
  mkdir -p "$bench_trees/out"
  for ((r = 0; r < rounds; r++)); do
    for ((i = 0; i < ${#peers[@]}; i++)); do
      local peer=${peers[(r + i) % ${#peers[@]}]}
      [[ -n ${bench_skipped[$peer]:-} ]] || bench_time_peer "$peer" "$folder"
    done
    printf '.' >&2
  done
  echo >&2
  if [[ -s $bench_trees/out/errors.log ]]; then
    echo "$(basename "$0"): a program complained:" >&2
    head -n 20 "$bench_trees/out/errors.log" >&2
  fi
}

# bench_wall PEER / bench_cpu PEER: the median, or nothing when the peer was skipped.
bench_wall() { bench_column "$1" 1; }
bench_cpu() { bench_column "$1" 2; }
bench_column() {
  local peer=$1
  [[ $peer = kestrune-j1 && $bench_has_jobs = no ]] && peer=kestrune
  [[ -n ${bench_samples[$peer]:-} ]] || return 0
  grep . <<<"${bench_samples[$peer]}" | cut -d' ' -f"$2" | median
}

# bench_table: the medians of the last bench_rounds, and a check of the listings' lengths
# (fd leaves out the starting folder's own line).
bench_table() {
  local peer expected=${bench_lines[kestrune]:-${bench_lines[kestrune-j1]:-}} lines
  printf '  %-32s %9s %9s   %s\n' "" "wall (s)" "CPU (s)" "wall time of each round (s)"
  for peer in "${bench_peers[@]}"; do
    if [[ $peer = kestrune-j1 && $bench_has_jobs = no ]]; then
      printf '  %-32s %9s %9s   %s\n' "${bench_label[$peer]}" "=" "=" \
        "this kestrune-cli has no --jobs: its default run is the one-job walk"
    elif [[ -n ${bench_skipped[$peer]:-} ]]; then
      printf '  %-32s %9s\n' "${bench_label[$peer]}" "${bench_skipped[$peer]}"
    else
      printf '  %-32s %9.3f %9.3f   %s\n' "${bench_label[$peer]}" "$(bench_wall "$peer")" \
        "$(bench_cpu "$peer")" "$(grep . <<<"${bench_samples[$peer]}" | cut -d' ' -f1 | paste -sd' ')"
      lines=${bench_lines[$peer]}
      [[ $peer != fd* ]] || lines=$((lines + 1))
      [[ -z $expected || $lines -eq $expected ]] ||
        echo "  warning: ${bench_label[$peer]} listed $lines lines, kestrune-cli $expected" >&2
    fi
  done
  echo "  (medians; CPU is the user + system time of the listing program)"
}

# bench_ratio A B [TARGET]: prints "A / B: ratio" of the median wall times, with the verdict
# when a target (the most the ratio may be) is given.
bench_ratio() {
  local a b label
  a=$(bench_wall "$1") b=$(bench_wall "$2")
  label="${bench_label[$1]} / ${bench_label[$2]}:"
  printf '  %-58s ' "$label"
  if [[ $2 = kestrune-j1 && $bench_has_jobs = no ]]; then
    echo "n/a (this kestrune-cli has no --jobs)"
  elif [[ -z $a || -z $b ]]; then
    echo "n/a"
  elif [[ -n ${3:-} ]]; then
    awk -v a="$a" -v b="$b" -v t="$3" \
      'BEGIN { r = a / b; printf "%.3fx (target <= %.2f: %s)\n", r, t, (r <= t) ? "met" : "MISSED" }'
  else
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3fx\n", a / b }'
  fi
}

# bench_ratio_before: the default run against the build in KESTRUNE_BEFORE, when it ran.
bench_ratio_before() {
  [[ " ${bench_peers[*]} " != *" before "* ]] || bench_ratio kestrune before 1.0
}
