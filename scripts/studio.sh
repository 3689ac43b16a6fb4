#!/usr/bin/env bash
# Builds the studio optimised and starts it; arguments go to qzv-studio (a project file, --look).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
qzv_install_packages
build="$QZV_ROOT/build/release"
qzv_configure "$build" -DCMAKE_BUILD_TYPE=Release -DQZV_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target qzv-studio
exec "$build/app/qzv-studio" "$@"
