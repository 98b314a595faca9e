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
    # 10, the oldest system the program is made for (a new prefix says 7); a crash ends the
    # program with a backtrace on stderr instead of a dialog that waits for a click; and Wine's
    # Tahoma (fonts-wine) is installed as Windows installs its fonts, so that DirectWrite, which
    # sees only the fonts the registry lists, finds the face Windows programs expect.
    flock "$WINEPREFIX" sh -c '[ -f "$WINEPREFIX/system.reg" ] || {
        wineboot -i && wine winecfg -v win10 &&
        wine reg add "HKCU\\Software\\Wine\\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f &&
        for face in tahoma tahomabd; do
            cp /usr/share/wine/fonts/$face.ttf "$WINEPREFIX/drive_c/windows/Fonts/" || exit 1
        done &&
        fonts="HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts" &&
        wine reg add "$fonts" /v "Tahoma (TrueType)" /d tahoma.ttf /f &&
        wine reg add "$fonts" /v "Tahoma Bold (TrueType)" /d tahomabd.ttf /f &&
        wineserver -w; }' >/dev/null 2>&1
fi
exec wine "$@"
