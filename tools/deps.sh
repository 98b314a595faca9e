#!/bin/sh
# Installs the Debian packages a make target needs, only those that are missing.
# Usage: tools/deps.sh build|run|test|bench|fuzz|package|windows ...
set -eu

packages() {
    case "$1" in
    build) echo "cmake ninja-build g++ qt6-base-dev libxcb1-dev libgtest-dev librsvg2-bin" ;;
    run) echo "xvfb xauth xdotool imagemagick fonts-wqy-microhei" ;;
    test) echo "xvfb openbox xdotool x11-utils xclip dbus-daemon at-spi2-core python3-pyatspi fonts-noto-color-emoji fonts-wqy-microhei" ;;
    bench) echo "libbenchmark-dev gnuplot-nox fonts-noto-color-emoji fonts-wqy-microhei" ;;
    fuzz) echo "clang-14 libclang-rt-14-dev" ;;
    package) echo "dpkg-dev file desktop-file-utils appstream" ;;
    windows) echo "g++-mingw-w64-x86-64-posix qt6-base-dev-tools googletest xz-utils icoutils wixl msitools wine wine64 fonts-wine fonts-noto-color-emoji xvfb xauth openbox xdotool x11-utils xclip imagemagick unzip fonts-wqy-microhei" ;;
    *) echo "unknown package group: $1" >&2; exit 2 ;;
    esac
}

missing=""
for group in "$@"; do
    for pkg in $(packages "$group"); do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing="$missing $pkg"
    done
done
[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
# Another apt (an unattended upgrade, a parallel build) may hold the lock: wait for it.
apt="$sudo apt-get -o DPkg::Lock::Timeout=600"
$apt install -y -q $missing || { $apt update -q && $apt install -y -q $missing; }
