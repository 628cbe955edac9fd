#!/usr/bin/env bash
# The windowed shell's start under Xvfb: time from the start of the process
# to its first frame on the window (the first SDL present call returning)
# and its peak resident memory, for an old build and a new one run turn
# about. OLD and NEW are a program (build/qeb, with qeb-sdl.so beside it)
# or a git commit, which is built apart in a temporary folder first.
# Usage: scripts/measure_window.sh [OLD [NEW [RUNS]]]   (default: main, build/qeb, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
old=${1:-main}
new=${2:-build/qeb}
runs=${3:-5}

work=$(mktemp -d)
cleanup() {
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

. "$repo/scripts/program_of.sh"
old_program=$(program_of "$old" old qeb qeb-sdl)
new_program=$(program_of "$new" new qeb qeb-sdl)

# Records when the first frame was presented, whichever way the backend
# presents: a renderer's present or the window surface's update.
cat >"$work/first.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
static int done;
// The window module opens SDL itself, out of reach of RTLD_NEXT.
static void* Real(const char* name) {
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    return sdl ? dlsym(sdl, name) : NULL;
}
static void Note(void) {
    if (done) return;
    done = 1;
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    const char* start = getenv("FIRST_PRESENT_T0");
    const char* out = getenv("FIRST_PRESENT_FILE");
    if (!start || !out) return;
    double ms = (t.tv_sec * 1e9 + t.tv_nsec - atof(start)) / 1e6;
    FILE* f = fopen(out, "w");
    if (f) { fprintf(f, "%.1f\n", ms); fclose(f); }
}
void SDL_RenderPresent(void* r) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))Real("SDL_RenderPresent");
    real(r);
    Note();
}
int SDL_UpdateWindowSurface(void* w) {
    static int (*real)(void*);
    if (!real) real = (int (*)(void*))Real("SDL_UpdateWindowSurface");
    int rc = real(w);
    Note();
    return rc;
}
int SDL_UpdateWindowSurfaceRects(void* w, const void* rects, int n) {
    static int (*real)(void*, const void*, int);
    if (!real) real = (int (*)(void*, const void*, int))Real("SDL_UpdateWindowSurfaceRects");
    int rc = real(w, rects, n);
    Note();
    return rc;
}
EOF
cc -shared -fPIC -O2 -o "$work/first.so" "$work/first.c" -ldl

Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 3>"$work/display" &
xvfb=$!
for _ in $(seq 100); do grep -q . "$work/display" 2>/dev/null && break; sleep 0.1; done
display=":$(head -n 1 "$work/display")"
[ "$display" != ":" ] || { echo "measure_window: Xvfb did not start" >&2; exit 1; }

mkdir -p "$work/home" "$work/c"
# The run: the banner, the desktop, then a close.
printf 'wait 3000\nclose\n' >"$work/script.txt"

# One run: "MS KIB" on standard output.
run_once() {
    rm -f "$work/first" "$work/rss"
    (cd "$work" && env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local" \
        DISPLAY="$display" LD_PRELOAD="$work/first.so" FIRST_PRESENT_FILE="$work/first" \
        FIRST_PRESENT_T0="$(date +%s%N)" /usr/bin/time -f %M -o "$work/rss" \
        "$1" --scale 1 --drive "C=$work/c" --script "$work/script.txt" >/dev/null 2>&1 </dev/null) || true
    echo "$(cat "$work/first" 2>/dev/null || echo nan) $(tail -n 1 "$work/rss" 2>/dev/null || echo nan)"
}

: >"$work/old.txt"
: >"$work/new.txt"
for _ in $(seq "$runs"); do
    run_once "$old_program" >>"$work/old.txt"
    run_once "$new_program" >>"$work/new.txt"
done
report() {
    sort -n "$2" | awk -v name="$1" '{ ms[NR] = $1; kib[NR] = $2; if ($2 > peak) peak = $2 }
        END { printf "%-4s first present: median %.1f ms (min %.1f, max %.1f); peak RSS: max %.1f MiB over %d runs\n",
                     name, ms[int((NR + 1) / 2)], ms[1], ms[NR], peak / 1024, NR }'
}
report old "$work/old.txt"
report new "$work/new.txt"
