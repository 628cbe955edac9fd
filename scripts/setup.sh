#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, skipping those
# already present. Works as root or through sudo. "setup.sh fuzz" adds
# clang and its sanitizer and fuzzer runtimes, for the fuzz harnesses.
set -euo pipefail

packages=(
    g++ cmake make pkg-config
    libsdl2-dev libx11-dev libpng-dev libvterm-dev libglib2.0-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xdotool xauth openbox
    desktop-file-utils
    less vim-tiny
    fuse3 libfuse3-dev nasm dosbox
    libglib2.0-bin e2fsprogs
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
# Another package manager may hold apt's locks (a fresh machine runs its
# first updates): wait for it, up to lock_wait seconds, instead of failing.
lock_wait=${QEB_SETUP_LOCK_WAIT:-300}
apt_waiting() {
    local started=$SECONDS said=0 err
    err=$(mktemp)
    while :; do
        if DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=10 "$@" 2>"$err"; then
            rm -f "$err"
            return 0
        fi
        if ! grep -qi 'could not get lock\|unable to acquire\|is held by process\|lock' "$err" ||
           [ $((SECONDS - started)) -ge "$lock_wait" ]; then
            cat "$err" >&2
            rm -f "$err"
            return 1
        fi
        if [ "$said" -eq 0 ]; then
            echo "setup: another package manager holds the lock; waiting up to ${lock_wait}s" >&2
            said=1
        fi
        sleep 5
    done
}

echo "setup: installing ${missing[*]}"
apt_waiting update -qq
apt_waiting install -y -qq --no-install-recommends "${missing[@]}"
