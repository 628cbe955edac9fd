#!/usr/bin/env bash
# RENAME of *.* over 500 files of 4 KiB through the FILE menu of the
# headless shell, on a tmpfs (/dev/shm), beside one mv of the same files into
# a sibling folder; and the shell's whole run from start to exit, which
# shows a stall at exit as a spread of times. Each round runs, in turn, the
# old shell and the new one once with the RENAME and once without (start,
# the same waits, close), and mv once; the RENAME's cost is the difference.
# OLD and NEW are a program (build/qeb) or a git commit, built apart first.
# Usage: scripts/measure_menu.sh [OLD [NEW [ROUNDS]]]   (default: main, build/qeb, 15)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
old=${1:-main}
new=${2:-build/qeb}
rounds=${3:-15}
files=${FILES:-500}

work=$(mktemp -d -p /dev/shm qeb-menu-XXXXXX)
trap 'rm -rf "$work"' EXIT

. "$repo/scripts/program_of.sh"
old_program=$(program_of "$old" old qeb)
new_program=$(program_of "$new" new qeb)

# The FILE menu's title, then its fifth entry (RENAME); the two boxes.
menu='move 81 33
press left
wait 150
move 120 94
wait 150
release left
wait 300
type *.*
key enter
wait 300
type *.OLD
key enter
wait 300
'
printf 'wait 4000\n%swait 300\nclose\n' "$menu" >"$work/rename.txt"
printf 'wait 4000\nwait 1650\nclose\n' >"$work/still.txt"

fresh() {
    rm -rf "$work/c" "$work/other"
    mkdir -p "$work/c" "$work/other" "$work/home"
    head -c 4096 /dev/zero >"$work/block"
    for i in $(seq 1 "$files"); do cp "$work/block" "$work/c/f$i.txt"; done
}
now() { date +%s%N; }
# One run's wall time in microseconds.
run() {
    local t0 t1
    t0=$(now)
    (cd "$work" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local" \
        "$1" --headless --drive "C=$work/c" --script "$2" >/dev/null 2>&1 </dev/null) || true
    t1=$(now)
    echo $(((t1 - t0) / 1000))
}

for side in old new; do : >"$work/$side.rename"; : >"$work/$side.still"; done
: >"$work/mv"
for _ in $(seq "$rounds"); do
    for side in old new; do
        program=$([ "$side" = old ] && echo "$old_program" || echo "$new_program")
        fresh
        run "$program" "$work/rename.txt" >>"$work/$side.rename"
        [ -e "$work/c/f1.old" ] || { echo "measure_menu: $side did not rename" >&2; exit 1; }
        fresh
        run "$program" "$work/still.txt" >>"$work/$side.still"
    done
    fresh
    t0=$(now)
    mv "$work"/c/f*.txt "$work/other/"
    t1=$(now)
    echo $(((t1 - t0) / 1000)) >>"$work/mv"
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
spread() {
    sort -n "$1" | awk '{ v[NR] = $1 } END { m = v[int((NR + 1) / 2)]; for (i = 1; i <= NR; i++) late += v[i] > m + 5000
        printf "min %.1f, median %.1f, max %.1f ms, %d of %d over 5 ms late", v[1] / 1000, m / 1000, v[NR] / 1000, late, NR }'
}
mv_us=$(median "$work/mv")
echo "mv of $files files: median $(awk -v m="$mv_us" 'BEGIN { printf "%.2f", m / 1000 }') ms"
for side in old new; do
    r=$(median "$work/$side.rename")
    s=$(median "$work/$side.still")
    awk -v side="$side" -v r="$r" -v s="$s" -v m="$mv_us" -v n="$files" 'BEGIN {
        printf "%-4s RENAME *.* of %d files through the menu: %.2f ms (%.2fx mv)\n", side, n, (r - s) / 1000, (r - s) / m }'
    echo "$side whole run without it: $(spread "$work/$side.still"); with it: $(spread "$work/$side.rename")"
done
