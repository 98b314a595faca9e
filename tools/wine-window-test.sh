#!/bin/sh
# The Windows program as a user meets it, under Wine on a real X display (Xvfb, with a window
# manager): unpacked from its zip, started in a folder holding the sample list.txt, its message
# box answered, a node ticked and one unticked, the top node copied, and the clipboard read
# back from the Linux side (the node stream and the text). Saves a screenshot.
# Usage: tools/wine-window-test.sh ZIP SCREENSHOT     (WINEPREFIX as for tools/wine-run.sh)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
zip=$(realpath "$1")
shot=$(realpath "$2")
work=$(mktemp -d)
export WINEPREFIX="${WINEPREFIX:-$repo/build-windows/wine}"
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work/program"
mkdir "$work/folder"
cp "$repo/examples/list.txt" "$work/folder/"
export repo work shot
# A Wine session started without this display (the tests' offscreen run, say) cannot open
# windows on it: end any session of the prefix first.
wineserver -k 2>/dev/null || true
wineserver -w

xvfb-run -a -s "-screen 0 800x600x24" sh -eu -c '
    "$repo/tools/start-window-manager.sh"
    cd "$work/folder"
    "$repo/tools/wine-run.sh" "$work/program/listtree-win64/listtree.exe" &
    app=$!
    trap "kill $app 2>/dev/null || true" EXIT
    # The sample has one bad line: its box comes before the window. Close it with Return.
    box=$("$repo/tools/find-window.sh" listtree)
    echo "message box: $(xdotool getwindowname "$box")"
    xdotool windowactivate --sync "$box" key Return
    win=$("$repo/tools/find-window.sh" Form1)
    echo "window: $(xdotool getwindowname "$win")"
    xdotool windowactivate --sync "$win"
    # Open the first node fully, tick it (its whole subtree), untick "Granny Smith" below it
    # (its parents turn mixed), and copy the first node with its subtree.
    xdotool key --delay 100 Home asterisk space Down Down Down space Home ctrl+c
    sleep 2
    xclip -selection clipboard -o -t TARGETS >"$work/targets"
    echo "clipboard targets: $(tr "\n" " " <"$work/targets")"
    nodes=$(grep -F "application/x-listtree-nodes" "$work/targets" | head -n 1)
    [ -n "$nodes" ] || { echo "no node stream on the clipboard:"; cat "$work/targets"; exit 1; }
    xclip -selection clipboard -o -t "$nodes" >"$work/nodes"
    xclip -selection clipboard -o -t UTF8_STRING | tr -d "\r" >"$work/text"
    import -window "$win" "$shot"
    echo "screenshot: $shot"
    # Closing the window ends the program.
    xdotool windowactivate --sync "$win" key alt+F4
    for _ in $(seq 100); do kill -0 $app 2>/dev/null && sleep 0.2; done
    ! kill -0 $app 2>/dev/null || { echo "the program is still running after its window was closed"; exit 1; }
    wineserver -k  # and Wine'"'"'s own desktop process, before the display goes
'

# The stream: magic, version 1, one top node, which is "Fruit", tri-state and mixed.
printf 'LTNS\001\000\000\000\001\000\000\000\001\001\012\000\000\000F\000r\000u\000i\000t\000' >"$work/expected-head"
if ! cmp -s -n 28 "$work/nodes" "$work/expected-head"; then
    echo "the node stream on the clipboard does not start as expected:"
    od -A d -t x1 -N 32 "$work/nodes"
    exit 1
fi
echo "node stream: $(wc -c <"$work/nodes") bytes, top node Fruit, mixed"
# The text: the first node's subtree, one tab per level.
iconv -f UTF-16LE -t UTF-8 "$repo/examples/list.txt" | tr -d "\r" | sed '1s/^\xEF\xBB\xBF//' | sed -n '1,10p' >"$work/expected-text"
if ! diff "$work/expected-text" "$work/text"; then
    echo "the text on the clipboard is not the first node's subtree"
    exit 1
fi
echo "text: $(wc -l <"$work/text") lines, as in list.txt"
