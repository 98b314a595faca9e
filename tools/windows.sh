#!/bin/sh
# The Windows (x86-64) build from Linux: MinGW-w64 against Qt for Windows, through that Qt's
# qt-cmake. Qt is unpacked into build-windows/ from QT_MINGW_ARCHIVE (by default the archive in
# ../shared/toolchains/ beside the repository); where there is none, it is built from Debian's
# own source package by tools/build-qt6-mingw.sh (about 25 minutes on 2 cores, needs root).
# Usage: tools/windows.sh build    the programs and tests in build-windows/build/bin, and
#                                   build-windows/listtree-win64.zip and its installer,
#                                   build-windows/listtree-<version>-win64.msi
#        tools/windows.sh test     every test program under Wine, then the program itself on Xvfb,
#                                   then the installer in a fresh prefix (its wizard's pages
#                                   pictured in build-windows/installer/)
set -eu
cd "$(dirname "$0")/.."
out=build-windows
jobs=${JOBS:-$(nproc)}
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/+.*//; s/-.*//')
qt=$out/qt6-mingw-$qt_version
archive=${QT_MINGW_ARCHIVE:-../shared/toolchains/qt6-mingw-$qt_version.tar.xz}

case "${1:-}" in
build)
    mkdir -p $out
    if [ ! -x "$qt/bin/qt-cmake" ]; then
        if [ ! -f "$archive" ]; then
            echo "No $archive: building Qt $qt_version for Windows from source (about 25 minutes)"
            sudo=""
            [ "$(id -u)" -eq 0 ] || sudo="sudo"
            $sudo tools/build-qt6-mingw.sh $out
            archive=$out/qt6-mingw-$qt_version.tar.xz
        fi
        tar -C $out -xf "$archive"
    fi
    "$qt/bin/qt-cmake" -S . -B $out/build -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DLISTTREE_GTEST_SOURCE=/usr/src/googletest >/dev/null
    cmake --build $out/build -j "$jobs"
    cmake --build $out/build --target windows_installer
    rm -f $out/listtree-*-win64.msi
    cp $out/build/listtree-win64.zip $out/build/listtree-*-win64.msi $out/
    echo "zip: $out/listtree-win64.zip"
    echo "installer: $(ls $out/listtree-*-win64.msi)"
    ;;
test)
    export WINEPREFIX="$PWD/$out/wine" WINEDEBUG=-all
    tools/wine-run.sh cmd /c ver >/dev/null 2>&1  # makes the prefix on first use
    # One Wine session for the whole run instead of one per program, ended with the run. Its
    # own background processes start here, away from ctest's pipes: started by a test, they
    # would hold its output open, and ctest would wait for them.
    wineserver -w
    wineserver -p
    tools/wine-run.sh cmd /c ver </dev/null >/dev/null 2>&1
    trap 'wineserver -k 2>/dev/null || true' EXIT
    (cd $out/build && ctest --output-on-failure -j "$jobs")
    tools/wine-window-test.sh $out/listtree-win64.zip $out/screenshot.png
    tools/wine-install-test.sh $out/build $out/installer
    ;;
*)
    echo "usage: $0 build|test" >&2
    exit 2
    ;;
esac
