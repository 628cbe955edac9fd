#!/usr/bin/env bash
# Builds everything again under AddressSanitizer and UBSan into build-san/
# and runs the whole suite there. The programs the tests start, and the
# programs those start, inherit the options: each stops at its first
# report and writes it to build-san/sanitizer-reports/, so a report of a
# grandchild whose exit code nobody looks at still fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake -S . -B build-san -DQEB_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-san -j"$jobs" >/dev/null
reports=$PWD/build-san/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan_suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
status=0
(cd build-san && ctest --output-on-failure -j"$jobs" "$@") || status=$?
if compgen -G "$reports/*" >/dev/null; then
    echo "sanitizers: reports in build-san/sanitizer-reports:"
    for f in "$reports"/*; do
        echo "== $f"
        head -n 60 "$f"
    done
    exit 1
fi
exit "$status"
