#!/usr/bin/env bash
# Builds the fuzz harnesses of fuzz/ with clang (libFuzzer, ASan, UBSan)
# into build-fuzz/ and runs every one of them for SECONDS (default 60; 0 for
# no limit), PARALLEL harnesses at a time (default: all, at most half the
# cores). Words after "--" go to every harness (e.g. -runs=10000000, or
# -jobs=3 -workers=3 for more processes each). Each harness keeps its
# growing corpus in build-fuzz/corpus/NAME (seeded from fuzz/corpus/NAME)
# and its findings in build-fuzz/findings/; the log of each is
# build-fuzz/logs/NAME.log. An input that runs longer than 25 s is a
# finding too. Exits 1 when any harness found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
parallel=${2:-0}
shift $(( $# >= 2 ? 2 : $# )) || true
[ "${1:-}" = "--" ] && shift
extra=("$@")

./scripts/setup.sh fuzz
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DQEB_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target fuzz_harnesses >/dev/null

mapfile -t names < <(cd fuzz && ls ./*_fuzz.cpp | sed 's|^\./||; s|_fuzz\.cpp$||')
if [ "$parallel" -le 0 ]; then
    parallel=$(( $(nproc) / 2 ))
    [ "$parallel" -lt 1 ] && parallel=1
    [ "$parallel" -gt "${#names[@]}" ] && parallel=${#names[@]}
fi
mkdir -p build-fuzz/corpus build-fuzz/findings build-fuzz/logs

run_one() {
    local name=$1 corpus=build-fuzz/corpus/$1 args=()
    mkdir -p "$corpus"
    [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
    [ -f "fuzz/dict/$name.dict" ] && args+=("-dict=fuzz/dict/$name.dict")
    # Harness runs stop at the first report of either sanitizer.
    ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
    "build-fuzz/fuzz/${name}_fuzz" "${args[@]}" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/findings/$name-" "${extra[@]}" "$corpus" \
        >"build-fuzz/logs/$name.log" 2>&1
}

failed=()
pids=()
running_names=()
wait_one() {
    local pid=${pids[0]} name=${running_names[0]}
    pids=("${pids[@]:1}")
    running_names=("${running_names[@]:1}")
    if wait "$pid"; then
        runs=$(grep -ho 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/logs/$name.log" |
               awk '{s += $2} END {print s + 0}')
        echo "fuzz: $name: no finding in $runs runs"
    else
        echo "fuzz: $name: FOUND something (build-fuzz/logs/$name.log):"
        tail -n 40 "build-fuzz/logs/$name.log"
        failed+=("$name")
    fi
}
for name in "${names[@]}"; do
    [ "${#pids[@]}" -ge "$parallel" ] && wait_one
    run_one "$name" &
    pids+=($!)
    running_names+=("$name")
done
while [ "${#pids[@]}" -gt 0 ]; do wait_one; done

if [ "${#failed[@]}" -gt 0 ]; then
    echo "fuzz: findings in ${failed[*]}"
    exit 1
fi
echo "fuzz: ${#names[@]} harnesses, no finding"
