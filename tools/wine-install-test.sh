#!/bin/sh
# The Windows installer as an administrator and a user meet it, under Wine on Xvfb, in a prefix
# of its own made for this run: a silent install; the program's files, its Start-menu entry and
# its Apps & features entry; the installed program started in a folder holding the sample
# list.txt, its box answered and its "Symbols" row opened, which needs the colour emoji font
# (fonts-noto-color-emoji) once per process: a new process each time, RUNS times, each after the
# box as a user meets it, since what a font engine does on first use does not happen again in
# the same process; a higher version installed over it, leaving one entry; a silent uninstall
# that leaves nothing behind.
# Usage: tools/wine-install-test.sh BUILD_DIR     (the Windows build folder: its installer,
#        its unpacked zip and its icon make the higher version)      RUNS: 20 unless set
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
runs=${RUNS:-20}
version=$(sed -n 's/^#define LISTTREE_VERSION_STRING "\(.*\)"$/\1/p' "$build/generated/listtree_version.h")
msi=$build/listtree-$version-win64.msi
[ -f "$msi" ] || { echo "no installer $msi"; exit 1; }
work=$(mktemp -d)
trap 'WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
export WINEPREFIX="$work/wine" repo work runs
fail() { echo "FAIL: $*"; exit 1; }
# msiexec with its output kept aside (headless, Wine complains of having no display), shown
# when it fails.
msiexec() {
    status=0
    wine msiexec "$@" >"$work/msiexec.log" 2>&1 || status=$?
    [ $status -eq 0 ] || { cat "$work/msiexec.log"; fail "msiexec $1 exited with $status"; }
}

# Windows Installer compares the first three fields of a version: the upgrade raises the third.
higher=$(echo "$version" | awk -F. -v OFS=. '{ $3 += 1; print }')
cmake -DSourceDir="$build/listtree-win64" -DIcon="$build/generated/listtree.ico" -DVersion="$higher" \
    -DPublisher="The listtree authors" -DDescription="listtree outline viewer" \
    -DOutput="$work/listtree-$higher-win64.msi" -P "$repo/packaging/windows/make-msi.cmake"

wine() { "$repo/tools/wine-run.sh" "$@"; }
wine cmd /c ver >/dev/null 2>&1  # makes the prefix
# One session for each part of the run, instead of one per command.
wineserver -w
wineserver -p
programs="$WINEPREFIX/drive_c/Program Files/listtree"
# The all-users Start menu on Windows; Wine 8's installer puts a per-machine product's shortcuts
# in the installing user's.
shortcut_in_start_menu() {
    for menu in "$WINEPREFIX/drive_c/ProgramData" "$WINEPREFIX"/drive_c/users/*/AppData/Roaming; do
        [ -f "$menu/Microsoft/Windows/Start Menu/Programs/listtree.lnk" ] && return 0
    done
    return 1
}
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# The Apps & features entries named listtree, one block of values each.
entries() {
    wine reg query "$uninstall" /s 2>/dev/null | tr -d '\r' | awk '
        /^HKEY_/ { key = $0; next }
        /DisplayName/ && $NF == "listtree" { print key }' | while read -r key; do
        wine reg query "$key" 2>/dev/null | tr -d '\r'
    done
}
value() { awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^  /, ""); print }'; }

echo "installing $version silently"
msiexec /i "$(winepath -w "$msi")" /qn
for file in listtree.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libgcc_s_seh-1.dll libstdc++-6.dll \
    libwinpthread-1.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll notices/README.txt \
    notices/LGPL-3.txt notices/gcc-runtime.txt notices/mingw-w64.txt; do
    [ -f "$programs/$file" ] || fail "not installed: Program Files/listtree/$file"
done
shortcut_in_start_menu || fail "no Start-menu entry"
entries >"$work/entries"
[ "$(value DisplayName <"$work/entries" | wc -l)" -eq 1 ] || fail "not one Apps & features entry:
$(cat "$work/entries")"
for name in Publisher DisplayVersion DisplayIcon; do
    echo "  $name: $(value $name <"$work/entries")"
done
[ "$(value Publisher <"$work/entries")" = "The listtree authors" ] || fail "wrong Publisher"
[ "$(value DisplayVersion <"$work/entries")" = "$version" ] || fail "wrong DisplayVersion"
[ -n "$(value DisplayIcon <"$work/entries")" ] || fail "no DisplayIcon"

mkdir "$work/folder"
cp "$repo/examples/list.txt" "$work/folder/"
# The program's windows need the session to belong to the display: end the headless one.
wineserver -k
wineserver -w
echo "starting the installed program $runs times, opening the emoji row each time"
xvfb-run -a -s "-screen 0 800x600x24" sh -eu -c '
    "$repo/tools/start-window-manager.sh"
    cd "$work/folder"
    wineserver -p
    for run in $(seq "$runs"); do
        "$repo/tools/wine-run.sh" "C:\\Program Files\\listtree\\listtree.exe" 2>"$work/stderr" &
        app=$!
        box=$("$repo/tools/find-window.sh" listtree)
        xdotool windowactivate --sync "$box" key Return
        win=$("$repo/tools/find-window.sh" Form1)
        # Down to "Symbols 符号" and open it: its rows need the colour emoji font.
        xdotool windowactivate --sync "$win" key --delay 50 Down Down Down Right
        sleep 0.5
        xdotool getwindowname "$win" >/dev/null 2>&1 && xdotool windowactivate --sync "$win" key alt+F4
        status=0
        wait $app || status=$?
        if [ $status -ne 0 ] || grep -q "Unhandled" "$work/stderr"; then
            echo "run $run: the program ended with status $status"
            cat "$work/stderr"
            exit 1
        fi
    done
    echo "  $runs of $runs runs opened the row and closed cleanly"
    wineserver -k
'
wineserver -w
wineserver -p

echo "upgrading to $higher silently"
msiexec /i "$(winepath -w "$work/listtree-$higher-win64.msi")" /qn
entries >"$work/entries"
[ "$(value DisplayName <"$work/entries" | wc -l)" -eq 1 ] || fail "not one Apps & features entry after the upgrade:
$(cat "$work/entries")"
[ "$(value DisplayVersion <"$work/entries")" = "$higher" ] || fail "the entry says $(value DisplayVersion <"$work/entries")"
[ -f "$programs/listtree.exe" ] && shortcut_in_start_menu || fail "the upgrade lost the program or its entry"
echo "  one entry, version $higher"

echo "uninstalling silently"
msiexec /x "$(winepath -w "$work/listtree-$higher-win64.msi")" /qn
[ ! -e "$programs" ] || fail "left behind: $(cd "$programs" && find . | tr '\n' ' ')"
! shortcut_in_start_menu || fail "the Start-menu entry is left behind"
[ -z "$(entries)" ] || fail "the Apps & features entry is left behind"
! wine reg query 'HKLM\Software\listtree' >/dev/null 2>&1 || fail "HKLM\\Software\\listtree is left behind"
echo "  nothing left under Program Files, in the Start menu or in the registry"
