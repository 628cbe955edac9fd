#!/usr/bin/env bash
# Runs the shell in a window under Xvfb, leaves it idle for 10 seconds and
# prints the share of one core it used (its threads' time on the CPU) and
# how often a second its threads woke up (their context switches).
# With --child, the shell first runs a program that sleeps (double click on
# its icon, Enter in the tail box) and the time is measured while the child
# sleeps and the window shows the text screen.
# Usage: scripts/measure_idle.sh [--child] [program] [machine options...]
set -euo pipefail
cd "$(dirname "$0")/.."
child=0
if [ "${1:-}" = "--child" ]; then child=1; shift; fi
program=${1:-build/qeb}
[ $# -gt 0 ] && shift
seconds=${IDLE_SECONDS:-10}

work=$(mktemp -d)
# The server picks a free display number itself and writes it when ready.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 3>"$work/display" &
xvfb=$!
cleanup() {
    [ -n "${pid:-}" ] && kill -TERM "$pid" 2>/dev/null || true
    [ -n "${pid:-}" ] && for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do grep -q . "$work/display" 2>/dev/null && break; sleep 0.1; done
display=":$(head -n 1 "$work/display")"
[ "$display" != ":" ] || { echo "measure_idle: Xvfb did not start" >&2; exit 1; }

if [ "$child" = 1 ]; then
    mkdir -p "$work/c"
    printf '#!/bin/sh\necho sleeping\nexec sleep 600\n' >"$work/c/a"
    chmod +x "$work/c/a"
    set -- --scale 1 --drive "C=$work/c" "$@"
fi
DISPLAY=$display "$program" "$@" >"$work/out" 2>"$work/err" </dev/null &
pid=$!
# The banner's second and the two seconds of the no-settings message come
# first; IDLE_START moves the start of the measured time.
sleep "${IDLE_START:-6}"
if [ "$child" = 1 ]; then
    window=$(DISPLAY=$display xdotool search --onlyvisible --name . | head -1)
    DISPLAY=$display xdotool mousemove --window "$window" 44 69 click --repeat 2 --delay 80 1
    sleep 1
    DISPLAY=$display xdotool windowfocus --sync "$window" key Return
    pgrep -P "$pid" >/dev/null || { echo "measure_idle: the child did not start" >&2; exit 1; }
    # The cursor blinks for 10 s after the screen last changed; BLINKING=1
    # measures that time instead of the quiet after it.
    sleep "$([ "${BLINKING:-0}" = 1 ] && echo 1 || echo 11)"
fi
if ! kill -0 "$pid" 2>/dev/null; then
    echo "measure_idle: $program ended early:" >&2
    cat "$work/out" "$work/err" >&2
    exit 1
fi

# Time on the CPU in nanoseconds, summed over every thread, from the
# scheduler's own count (the tick-based figures of /proc/PID/stat charge a
# whole tick to a process that was only briefly awake at it).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s + 0}'; }
# Each wake-up from a sleep is a switch back onto the CPU.
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {s += $2} END {print s + 0}'; }
t0=$(cpu_ns "$pid")
w0=$(switches "$pid")
start=$(date +%s.%N)
sleep "$seconds"
t1=$(cpu_ns "$pid")
w1=$(switches "$pid")
end=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" -v s="$start" -v e="$end" -v p="$program" -v wa="$w0" -v wb="$w1" \
    'BEGIN { printf "%s idle: %.2f%% of one core, %.2f wake-ups a second over %.1f s\n", p, (b - a) / 1e9 / (e - s) * 100, (wb - wa) / (e - s), e - s }'
