#!/bin/sh
# Starts the program in examples/. Without a display it runs under Xvfb, dismisses the
# message box, saves a screenshot of the screen to build/screenshot.png and exits.
# Usage: tools/run.sh BUILD_DIR [SCREENSHOT]
set -eu
build=$(cd "$1" && pwd)
shot=${2:-$build/screenshot.png}
cd "$(dirname "$0")/../examples"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$build/listtree"
fi

export build shot
xvfb-run -a -s "-screen 0 640x480x24" sh -eu -c '
    "$build/listtree" &
    app=$!
    trap "kill $app 2>/dev/null || true" EXIT
    # The sample has one bad line: its box comes before the window. Close it with Return.
    box=$(timeout 20 xdotool search --sync --onlyvisible --name "^listtree\$" | head -n 1)
    xdotool windowfocus --sync "$box" key Return
    win=$(timeout 20 xdotool search --sync --onlyvisible --name "^Form1\$" | head -n 1)
    xdotool windowfocus --sync "$win"
    # Show some of the tree: open the first node fully and tick one below it.
    xdotool key Home asterisk Down Down Down Down space
    sleep 1
    import -window root "$shot"
    echo "screenshot: $shot"
'
