#!/usr/bin/env bash
# Script benchmark suite: builds qzv-script optimised, installs Lua 5.4, CPython 3 and Tcl 8.6
# when missing, then times the same programs in all four (run.py prints the table).
# Usage: bench/scripts/run.sh [--build-dir DIR] [--runs N] [--only NAME,...] [--timeout SEC]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/common.sh"

build="$QZV_ROOT/build/release"
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build=$(realpath -m "$2"); shift 2 ;;
        --build-dir=*) build=$(realpath -m "${1#*=}"); shift ;;
        *) args+=("$1"); shift ;;
    esac
done

# The build needs its own packages; the reference interpreters are the suite's extra ones.
qzv_install_packages
QZV_PACKAGES=(lua5.4 python3 tcl8.6)
qzv_install_packages

qzv_configure "$build" -DCMAKE_BUILD_TYPE=Release -DQZV_BUILD_TESTS=OFF
cmake --build "$build" --target qzv-script -j "$(nproc)"

exec /usr/bin/python3 "$here/run.py" --qzv "$build/cli/qzv-script" "${args[@]+"${args[@]}"}"
