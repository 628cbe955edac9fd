#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, skipping those
# already present. Works as root or through sudo. "setup.sh fuzz" adds
# clang and its sanitizer and fuzzer runtimes, for the fuzz harnesses.
set -euo pipefail

packages=(
    g++ cmake make pkg-config
    libsdl2-dev libpng-dev libvterm-dev libglib2.0-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xdotool xauth
    less vim-tiny
)
if [ "${1:-}" = "fuzz" ]; then
    packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "setup: need root or sudo to install: ${missing[*]}" >&2
    exit 1
fi
echo "setup: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
