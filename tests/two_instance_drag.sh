#!/bin/sh
# Drags between two real instances of the program, each in a folder of its own, under Xvfb
# with a window manager, driven by mouse and keys only:
#   a. a small subtree dragged from A to B arrives in B;
#   b. a subtree too big for one X request, dragged from A to B, is refused by B with a box
#      over B's window saying why, while A lives on with its tree as it was;
#   c. the same big subtree still moves within A's own window.
# The trees are read back by copying a node and reading the clipboard.
# Usage: tests/two_instance_drag.sh PROGRAM      (exit 77: no Xvfb, the test is skipped)
set -eu

prog=$(realpath "$1")
kit_dir=$(dirname "$0")
. "$kit_dir/xvfb_session.sh"

big_children=150000
refusal="Cannot drop: the nodes are too large to drag from one program to another; copy them and paste them here instead."

# A: the big node first (row 0), the small one second (row 1). B: one node.
awk -v n="$big_children" 'BEGIN {
    print "big"
    for (i = 1; i <= n; i++) printf "\tnode %07d of the big subtree\n", i
    print "small"; print "\ts1"; print "\t\ts2"; print "\ts3"
    print "last"
}' | write_list "$work/a"
printf 'target\n' | write_list "$work/b"

start_display

# The client area's top-left corner on the screen.
origin() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'
}

alive() { kill -0 "$1" 2>/dev/null; }

a=$(start a)
pids="$a $pids"
b=$(start b)
pids="$b $pids"
wa=$(window "$a" Form1)
[ -n "$wa" ] || fail "A's window did not show"
wb=$(window "$b" Form1)
[ -n "$wb" ] || fail "B's window did not show"
xdotool windowmove --sync "$wa" 20 40
xdotool windowmove --sync "$wb" 660 40

# Points in each tree (it lies at 8,8 in the client area, rows start 1 px below its top).
# Rows are 18 px high here; 6 and 23 px below the tree's top hit the first and the second row
# for any row height from 12 to 22 px. Far below the rows is empty space, where a drop
# appends a top-level node.
set -- $(origin "$wa")
a_x=$(($1 + 8 + 60)) a_row0=$(($2 + 8 + 6)) a_row1=$(($2 + 8 + 23)) a_empty=$(($2 + 8 + 300))
set -- $(origin "$wb")
b_x=$(($1 + 8 + 60)) b_empty=$(($2 + 8 + 300))

# Presses at $1,$2, moves there to $3,$4 in small steps, hovers so that the target can
# answer the drag, and releases.
drag() {
    xdotool mousemove --sync "$1" "$2" mousedown 1
    step=1
    while [ "$step" -le 25 ]; do
        xdotool mousemove --sync $(($1 + ($3 - $1) * step / 25)) $(($2 + ($4 - $2) * step / 25))
        sleep 0.04
        step=$((step + 1))
    done
    for wiggle in 1 2 3 4 5 6 7 8 9 10; do
        xdotool mousemove --sync $(($3 + wiggle % 2)) "$4"
        sleep 0.1
    done
    xdotool mouseup 1
}

# Focuses window $1, presses the keys in $2 (then Ctrl+C), and waits until the clipboard
# holds $3 lines, the first being $4. Each check below expects other content than the one
# before it, so a clipboard not yet taken over cannot pass.
copy_and_check() {
    xdotool windowactivate --sync "$1"
    xdotool key --clearmodifiers $2 ctrl+c
    wait_for 30 clipboard_is "$3" "$4"
}
clipboard_is() {
    timeout 20 xclip -o -selection clipboard >"$work/clip" 2>/dev/null || return 1
    [ "$(wc -l <"$work/clip")" -eq "$1" ] && [ "$(head -n 1 "$work/clip")" = "$2" ]
}

echo "a. a small subtree from A to B"
drag "$a_x" "$a_row1" "$b_x" "$b_empty"
copy_and_check "$wb" End 4 small || fail "B did not get the small subtree"
[ "$(cat "$work/clip")" = "$(printf 'small\n\ts1\n\t\ts2\n\ts3')" ] || fail "B's copy of the subtree differs: $(cat "$work/clip")"

echo "b. a subtree too big for one X request from A to B"
drag "$a_x" "$a_row0" "$b_x" "$b_empty"
box=$(timeout 60 xdotool search --sync --all --onlyvisible --pid "$b" --name '^listtree$' | head -n 1)
[ -n "$box" ] || fail "B showed no box"
alive "$a" || fail "A ended"
xdotool windowactivate --sync "$box"
xdotool key --clearmodifiers ctrl+c
wait_for 30 sh -c 'timeout 20 xclip -o -selection clipboard 2>/dev/null | grep -qF "$1"' - "$refusal" ||
    fail "B's box does not say: $refusal"
# The box opens over B's window.
set -- $(xwininfo -id "$box" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x + w / 2, y + h / 2 }')
set -- "${1%.*}" "${2%.*}" $(origin "$wb") $(xwininfo -id "$wb" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
[ "$1" -ge "$3" ] && [ "$1" -lt $(($3 + $5)) ] && [ "$2" -ge "$4" ] && [ "$2" -lt $(($4 + $6)) ] ||
    fail "the box is not over B's window"
xdotool key Return
wait_for 30 sh -c '! xdotool search --all --onlyvisible --pid "$1" --name "^listtree\$" >/dev/null' - "$b" ||
    fail "B's box did not close"
copy_and_check "$wb" End 4 small || fail "B's tree changed"
copy_and_check "$wa" Home $((big_children + 1)) big || fail "A's big subtree is not whole"
copy_and_check "$wa" "Home Down" 4 small || fail "A's small subtree is not whole"

echo "c. the big subtree within A's own window"
drag "$a_x" "$a_row0" "$a_x" "$a_empty"
copy_and_check "$wa" End $((big_children + 1)) big || fail "A did not move the big subtree to its end"
copy_and_check "$wa" Home 4 small || fail "A's first node is not the small one"
alive "$a" && alive "$b" || fail "a program ended"
echo "all drags behaved"
