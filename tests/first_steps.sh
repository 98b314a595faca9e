#!/bin/sh
# The program as a new user meets it, under Xvfb with a window manager, driven by keys and the
# mouse only:
#   a. a list.txt of 300 bad lines: while the first box is up, the progress window beside it
#      takes Esc, Alt+F4 (its close button) or a click on Stop; the box closes, no other
#      bad-line box comes, and a box says how many lines were read, which the tree holds;
#   b. started in an empty folder, a file copied in a file manager (text/uri-list) and pasted
#      becomes its outline.
# The tree is read back by copying a node and reading the clipboard; boxes by Ctrl+C in them.
# Usage: tests/first_steps.sh PROGRAM      (exit 77: no Xvfb, the test is skipped)
set -eu

prog=$(realpath "$1")
kit_dir=$(dirname "$0")
. "$kit_dir/xvfb_session.sh"
start_display

gone() { ! xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" >/dev/null 2>&1; }

# x y width height of window $1's frame-less area on the screen.
place() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}

clipboard() { timeout 20 xclip -o -selection clipboard 2>/dev/null; }
# Ctrl+C in window $1 (a box copies its text) until the clipboard holds text starting with $2.
copy_from() {
    xdotool windowactivate --sync "$1"
    xdotool key --clearmodifiers ctrl+c
    wait_for 30 sh -c 'timeout 20 xclip -o -selection clipboard 2>/dev/null | head -n 1 | grep -qF -- "$1"' - "$2"
}

# a. 300 bad lines after A and its child B, then C.
mkdir -p "$work/empty"
awk 'BEGIN { print "A"; print "\tB"; for (i = 0; i < 300; i++) printf "\t\t\tbad %d\n", i; print "C" }' | write_list "$work/bad"

for way in Escape alt+F4 click; do
    echo "a. stopping the load of 300 bad lines with $way while the first box is up"
    p=$(start bad)
    pids="$p $pids"
    box=$(window "$p" listtree)
    [ -n "$box" ] || fail "no box came"
    progress=$(window "$p" "Loading list.txt")
    [ -n "$progress" ] || fail "no progress window beside the box"
    copy_from "$box" "格式错误(error):bad 0" || fail "the first box does not name the first bad line"
    # The box leaves the window's Stop button in view.
    set -- $(place "$box") $(place "$progress")
    [ "$1" -ge $(($5 + $7)) ] || [ $(($1 + $3)) -le "$5" ] || [ "$2" -ge $(($6 + $8)) ] || [ $(($2 + $4)) -le "$6" ] ||
        fail "the box covers the progress window"
    case $way in
    click)
        # Stop sits at the window's bottom right corner, inside its margins.
        xdotool mousemove --sync $(($5 + $7 - 30)) $(($6 + $8 - 20)) click 1 ;;
    *)
        xdotool windowactivate --sync "$progress"
        xdotool key --clearmodifiers "$way" ;;
    esac
    wait_for 30 gone "$p" "Loading list.txt" || fail "the progress window stayed"
    stopped=$(window "$p" listtree)
    [ -n "$stopped" ] || fail "no box after stopping"
    copy_from "$stopped" "Loading was stopped after 3 lines" || fail "the last box says: $(clipboard)"
    xdotool key Return
    main=$(window "$p" Form1)
    [ -n "$main" ] || fail "the window did not open"
    gone "$p" listtree || fail "another box came"
    xdotool windowactivate --sync "$main"
    xdotool key --clearmodifiers Home
    copy_from "$main" A || fail "the tree does not start with A"
    [ "$(clipboard)" = "$(printf 'A\n\tB')" ] || fail "the tree holds $(clipboard)"
    kill "$p"
done

echo "b. a file from a file manager, pasted into the empty tree"
printf 'Fruit\n\tApple\n\tPear\n' >"$work/outline file.txt"
p=$(start empty)
pids="$p $pids"
main=$(window "$p" Form1)
[ -n "$main" ] || fail "the window did not open"
printf 'file://%s/outline%%20file.txt\r\n' "$work" | xclip -selection clipboard -t text/uri-list
xdotool windowactivate --sync "$main"
xdotool key --clearmodifiers ctrl+v Home
copy_from "$main" Fruit || fail "the pasted file did not become its outline: $(clipboard)"
[ "$(clipboard)" = "$(printf 'Fruit\n\tApple\n\tPear')" ] || fail "the tree holds $(clipboard)"
gone "$p" listtree || fail "the paste raised a box"
echo "a new user gets through"
