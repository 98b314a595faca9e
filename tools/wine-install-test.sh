#!/bin/sh
# The Windows installer as an administrator and a user meet it, under Wine on Xvfb with a window
# manager, in a prefix of its own made for this run:
# - a silent install: the program's files, its Start-menu entry, its Apps & features entry;
# - the installed program started from its Start-menu entry with the sample list.txt in
#   Documents, its box answered and its "Symbols" row opened, which needs the colour emoji font
#   (fonts-noto-color-emoji) once per process: a new process each time, RUNS times, each after
#   the box as a user meets it, since what a font engine does on first use does not happen again
#   in the same process;
# - a higher version installed over it silently, leaving one entry;
# - the removal started from Apps & features (Wine's uninstaller), driven with Return through
#   its pages, with a list.txt of the user's in the install folder, which stays;
# - the installer opened as a double-click opens it, its first page within 20 seconds, Return
#   through its pages, and the program its finish page starts reading list.txt in Documents;
# - a silent uninstall that leaves nothing behind.
# Each page of the installer's wizard is saved as a picture in SHOTS.
# Usage: tools/wine-install-test.sh BUILD_DIR SHOTS     (the Windows build folder: its installer,
#        its unpacked zip and its icon make the higher version)      RUNS: 20 unless set
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
# The whole run on one display, the Wine session with it.
if [ -z "${LISTTREE_INSTALL_TEST_DISPLAY:-}" ]; then
    LISTTREE_INSTALL_TEST_DISPLAY=1 exec xvfb-run -a -s "-screen 0 800x600x24" "$0" "$@"
fi
build=$(realpath "$1")
mkdir -p "$2"
shots=$(realpath "$2")
runs=${RUNS:-20}
version=$(sed -n 's/^#define LISTTREE_VERSION_STRING "\(.*\)"$/\1/p' "$build/generated/listtree_version.h")
msi=$build/listtree-$version-win64.msi
[ -f "$msi" ] || { echo "no installer $msi"; exit 1; }
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
# A home of the run's own: Wine links the prefix's Documents to it, and puts the menu entries it
# makes for Start-menu shortcuts in it.
mkdir "$work/home"
export HOME="$work/home" WINEPREFIX="$work/wine"
fail() { echo "FAIL: $*" >&2; exit 1; }
wine() { "$repo/tools/wine-run.sh" "$@"; }
# msiexec with its output kept aside, shown when it fails.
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

"$repo/tools/start-window-manager.sh"
wine cmd /c ver >/dev/null 2>&1  # makes the prefix
# One session for the whole run, instead of one per command.
wineserver -w
wineserver -p
programs="$WINEPREFIX/drive_c/Program Files/listtree"
documents=$(ls -d "$WINEPREFIX"/drive_c/users/*/Documents | grep -v /Public/)
# The all-users Start menu on Windows; Wine 8's installer puts a per-machine product's shortcuts
# in the installing user's.
shortcut() {
    for menu in "$WINEPREFIX/drive_c/ProgramData" "$WINEPREFIX"/drive_c/users/*/AppData/Roaming; do
        link="$menu/Microsoft/Windows/Start Menu/Programs/listtree.lnk"
        [ -f "$link" ] && { echo "$link"; return 0; }
    done
    return 1
}
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# The Apps & features entries named listtree, one block of values each, headed by its key.
entries() {
    wine reg query "$uninstall" /s 2>/dev/null | tr -d '\r' | awk '
        /^HKEY_/ { key = $0; next }
        /DisplayName/ && $NF == "listtree" { print key }' | while read -r key; do
        echo "$key"
        wine reg query "$key" 2>/dev/null | tr -d '\r'
    done
}
value() { awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^  /, ""); print }'; }

# The program, its Start-menu entry and one Apps & features entry of VERSION.
installed() {
    for file in listtree.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libgcc_s_seh-1.dll libstdc++-6.dll \
        libwinpthread-1.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll notices/README.txt \
        notices/LGPL-3.txt notices/gcc-runtime.txt notices/mingw-w64.txt; do
        [ -f "$programs/$file" ] || fail "not installed: Program Files/listtree/$file"
    done
    shortcut >/dev/null || fail "no Start-menu entry"
    entries >"$work/entries"
    [ "$(value DisplayName <"$work/entries" | wc -l)" -eq 1 ] || fail "not one Apps & features entry:
$(cat "$work/entries")"
    [ "$(value Publisher <"$work/entries")" = "The listtree authors" ] || fail "wrong Publisher"
    [ "$(value DisplayVersion <"$work/entries")" = "$1" ] || fail "the entry says $(value DisplayVersion <"$work/entries")"
    [ -n "$(value DisplayIcon <"$work/entries")" ] || fail "no DisplayIcon"
}

# Nothing of the program left but the files named (a user's own, in the install folder).
removed() {
    left=""
    [ ! -e "$programs" ] || left=$(cd "$programs" && find . -mindepth 1 | sed 's|^\./||' | sort | tr '\n' ' ' | sed 's/ $//')
    [ $# -gt 0 ] || [ ! -e "$programs" ] || fail "Program Files/listtree is left behind"
    [ "$left" = "$*" ] || fail "left in Program Files/listtree: ${left:-nothing} (expected: ${*:-nothing})"
    ! shortcut >/dev/null || fail "the Start-menu entry is left behind"
    [ -z "$(entries)" ] || fail "the Apps & features entry is left behind"
    ! wine reg query 'HKLM\Software\listtree' >/dev/null 2>&1 || fail "HKLM\\Software\\listtree is left behind"
}

program_there() { [ -f "$programs/listtree.exe" ] && shortcut >/dev/null; }
program_gone() { [ ! -e "$programs/listtree.exe" ] && ! shortcut >/dev/null; }

# The program's first window is the sample's box (its one bad line): there only when it read the
# sample. Answers it, then does WHAT in the main window and closes it.
answer_and_close() {
    box=$("$repo/tools/find-window.sh" listtree)
    xdotool windowactivate --sync "$box" key Return
    win=$("$repo/tools/find-window.sh" Form1)
    [ -z "$1" ] || xdotool windowactivate --sync "$win" key --delay 50 $1
    sleep 0.5
    xdotool getwindowname "$win" >/dev/null 2>&1 && xdotool windowactivate --sync "$win" key alt+F4
    return 0
}

# The wizard: waits for its next page (a new window: each page is one), other than those it
# left (a list of windows), and saves its picture as SHOTS/NAME.png. Prints the page's window.
setup="listtree Setup"
page() {
    for _ in $(seq 600); do
        for id in $(xdotool search --onlyvisible --name "^$setup\$" 2>/dev/null); do
            case " $1 " in *" $id "*) continue ;; esac
            xdotool getwindowname "$id" >/dev/null 2>&1 || continue
            timeout 20 import -window "$id" "$shots/$2.png" 2>/dev/null || continue
            echo "  page $2" >&2
            echo "$id"
            return 0
        done
        sleep 0.1
    done
    fail "no page $2 after a minute"
}
# After the page that starts the work: the progress page, then the final one, pictured as
# PROGRESS and FINAL; prints the final page's window. A removal can be over before its progress
# page is seen: the one page that comes is then the final one, once DONE (a command) says the
# work is done and no other page has come for 15 s.
work_pages() {
    first=$(page "$1" "$2")
    for try in $(seq 600); do
        for id in $(xdotool search --onlyvisible --name "^$setup\$" 2>/dev/null); do
            case " $1 $first " in *" $id "*) continue ;; esac
            page "$1 $first" "$3"
            return 0
        done
        if [ "$try" -ge 75 ] && $4; then
            mv "$shots/$2.png" "$shots/$3.png"
            echo "  (the $2 page was over before it could be pictured)" >&2
            echo "$first"
            return 0
        fi
        sleep 0.2
    done
    fail "no page after $2"
}
next() { timeout 20 xdotool windowactivate --sync "$1" key Return || fail "could not press Return on the page"; }

echo "installing $version silently"
msiexec /i "$(winepath -w "$msi" 2>/dev/null)" /qn
installed "$version"
link=$(shortcut)
echo "  files, Start-menu entry, Apps & features entry: $(value Publisher <"$work/entries"), $version"

cp "$repo/examples/list.txt" "$documents/"
echo "starting the installed program from its Start-menu entry $runs times, opening the emoji row each time"
for run in $(seq "$runs"); do
    # start /wait ends with the program, with its exit code.
    wine start /wait /unix "$link" 2>"$work/stderr" &
    app=$!
    # Down to "Symbols 符号" and open it: its rows need the colour emoji font.
    answer_and_close "Down Down Down Right"
    status=0
    wait $app || status=$?
    if [ $status -ne 0 ] || grep -q "Unhandled" "$work/stderr"; then
        echo "run $run: the program ended with status $status"
        cat "$work/stderr"
        exit 1
    fi
done
echo "  $runs of $runs runs read Documents\\list.txt, opened the row and closed cleanly"

echo "upgrading to $higher silently"
msiexec /i "$(winepath -w "$work/listtree-$higher-win64.msi" 2>/dev/null)" /qn
installed "$higher"
echo "  one entry, version $higher"

echo "removing it from Apps & features, with a list.txt of the user's in its folder"
cp "$repo/examples/list.txt" "$programs/"
code=$(head -n 1 "$work/entries" | sed 's/.*\\//')
wine uninstaller --remove "$code" >"$work/uninstaller.log" 2>&1 &
uninstaller=$!
id=$(page none uninstall-1-confirm)
next "$id"
id=$(work_pages "$id" uninstall-2-progress uninstall-3-removed program_gone)
next "$id"
status=0
wait $uninstaller || status=$?
[ $status -eq 0 ] || { cat "$work/uninstaller.log"; fail "the uninstaller exited with $status"; }
removed list.txt
echo "  removed; the user's list.txt is left in the install folder"
rm -r "$programs"

echo "installing $version as a double-click does"
wine msiexec /i "$(winepath -w "$msi" 2>/dev/null)" >"$work/msiexec.log" 2>&1 &
installer=$!
started=$(date +%s)
id=$(page none install-1-welcome)
took=$(($(date +%s) - started))
[ $took -le 20 ] || fail "the first page came after $took s"
echo "  the first page after $took s"
next "$id"
id=$(page "$id" install-2-licence)
next "$id"
id=$(page "$id" install-3-folder)
next "$id"
id=$(work_pages "$id" install-4-progress install-5-finish program_there)
# "Start listtree now" is ticked: Finish starts it, in Documents.
next "$id"
answer_and_close ""
status=0
wait $installer || status=$?
[ $status -eq 0 ] || { cat "$work/msiexec.log"; fail "msiexec exited with $status"; }
installed "$version"
echo "  installed; the finish page started the program, which read Documents\\list.txt"

echo "uninstalling silently"
msiexec /x "$(winepath -w "$msi" 2>/dev/null)" /qn
removed
echo "  nothing left under Program Files, in the Start menu or in the registry"
echo "wizard pages: $shots"
