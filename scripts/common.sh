# Shared by the set-up commands: installs what the build needs and configures a build folder.
# Sourced, not run.

QZV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QZV_PACKAGES=(cmake ninja-build g++ ccache pkg-config qt6-base-dev libpcre2-dev
              libgtest-dev libgmock-dev libbenchmark-dev)

qzv_install_packages() {
    local missing=()
    for p in "${QZV_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# qzv_configure BUILD_DIR CMAKE_ARGS... : configures once, later runs reuse the folder.
qzv_configure() {
    local dir=$1; shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$QZV_ROOT" -B "$dir" -G Ninja "$@"
    fi
}
