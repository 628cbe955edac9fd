#!/usr/bin/env bash
# Builds the shell and runs it; arguments go to qeb (see qeb --help).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
exec ./build/qeb "$@"
