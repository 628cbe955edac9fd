#!/usr/bin/env bash
# Runs the shell in a window under Xvfb, leaves it idle for 10 seconds and
# prints the share of one core it used (user + system time from /proc).
# Usage: scripts/measure_idle.sh [program] [machine options...]
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/qeb}
[ $# -gt 0 ] && shift
seconds=${IDLE_SECONDS:-10}

for d in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ] || { display=":$d"; break; }
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
cleanup() {
    [ -n "${pid:-}" ] && kill -TERM "$pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

DISPLAY=$display "$program" "$@" >"$work/out" 2>"$work/err" </dev/null &
pid=$!
sleep 3  # the banner's pause and the first frame
if ! kill -0 "$pid" 2>/dev/null; then
    echo "measure_idle: $program ended early:" >&2
    cat "$work/out" "$work/err" >&2
    exit 1
fi

cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
hz=$(getconf CLK_TCK)
t0=$(cpu_ticks "$pid")
start=$(date +%s.%N)
sleep "$seconds"
t1=$(cpu_ticks "$pid")
end=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$start" -v e="$end" -v p="$program" \
    'BEGIN { printf "%s idle: %.2f%% of one core over %.1f s\n", p, (b - a) / hz / (e - s) * 100, e - s }'
