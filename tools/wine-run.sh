#!/bin/sh
# Runs a Windows program under Wine, quietly, in the prefix beside the Windows build
# (build-windows/wine, made on first use). The Windows build's tests run through this.
# Usage: tools/wine-run.sh PROGRAM.exe [ARG...]     (WINEPREFIX overrides the prefix)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$repo/build-windows/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"  # no offer to install Mono or Gecko
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    # Programs started at the same time wait for one prefix to be made. It says it is Windows
    # 10, the oldest system the program is made for (a new prefix says 7).
    flock "$WINEPREFIX" sh -c '[ -f "$WINEPREFIX/system.reg" ] ||
        { wineboot -i && wine winecfg -v win10 && wineserver -w; }' >/dev/null 2>&1
fi
exec wine "$@"
