#!/usr/bin/env bash
# Start-up of qzv-studio to its idle main window, side by side with Qt Designer.
#
#   bench/studio/startup.sh [--runs N] [--build-dir DIR]
#
# Both programs start off screen (QT_QPA_PLATFORM=offscreen). "Idle" is the moment the process
# stops using CPU: its CPU time is sampled every 10 ms and the start-up ends at the last sample
# where it grew, once it has not grown for 500 ms. The same rule for both, so the figures are
# comparable; Qt Designer (Debian package qt6-tools-dev-tools) is installed when missing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
runs=5
build="$root/build/release"
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --build-dir) build=$2; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
studio="$build/app/qzv-studio"
if [ ! -x "$studio" ]; then
    source "$root/scripts/common.sh"
    qzv_install_packages
    qzv_configure "$build" -DCMAKE_BUILD_TYPE=Release -DQZV_BUILD_TESTS=OFF
    cmake --build "$build" -j 2 --target qzv-studio
fi
designer=/usr/lib/qt6/bin/designer
if [ ! -x "$designer" ]; then
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq qt6-tools-dev-tools >/dev/null
fi

# Milliseconds from start to the last growth of the process's CPU time.
startup_ms() {
    local ticks_per_s; ticks_per_s=$(getconf CLK_TCK)
    local home; home=$(mktemp -d)
    local start; start=$(date +%s%N)
    HOME="$home" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen "$@" >/dev/null 2>&1 &
    local pid=$! last_cpu=-1 last_change=$start now cpu
    while kill -0 "$pid" 2>/dev/null; do
        now=$(date +%s%N)
        cpu=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo "$last_cpu")
        if [ "$cpu" != "$last_cpu" ]; then
            last_cpu=$cpu
            last_change=$now
        elif [ $(( (now - last_change) / 1000000 )) -ge 500 ]; then
            break
        fi
        sleep 0.01
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -rf "$home"
    echo $(( (last_change - start) / 1000000 ))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

measure() {
    local name=$1; shift
    local times=()
    for _ in $(seq "$runs"); do times+=("$(startup_ms "$@")"); done
    local med; med=$(printf '%s\n' "${times[@]}" | median)
    printf '%-14s median %5d ms   runs: %s\n' "$name" "$med" "${times[*]}" >&2
    echo "$med"
}

echo "Start-up to idle, $runs runs each, off screen (tick resolution $((1000 / $(getconf CLK_TCK))) ms):"
studio_ms=$(measure qzv-studio "$studio")
designer_ms=$(measure "Qt Designer" "$designer")
awk -v s="$studio_ms" -v d="$designer_ms" 'BEGIN { if (d > 0) printf "ratio qzv-studio / Qt Designer: %.2f\n", s / d }'
