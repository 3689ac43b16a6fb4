#!/usr/bin/env bash
# Builds the studio optimised and starts it. Until the studio exists it builds everything.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
qzv_install_packages
build="$QZV_ROOT/build/release"
qzv_configure "$build" -DCMAKE_BUILD_TYPE=Release -DQZV_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
if [ -x "$build/app/qzv-studio" ]; then
    exec "$build/app/qzv-studio" "$@"
fi
echo "Built everything in $build. The studio itself (qzv-studio) is not part of the build yet;"
echo "try $build/editor/view/app/qzv-edit FILE and $build/docking/view/qzv-dock-demo."
