#!/bin/sh
# The README's screenshots of the sample outline, under Xvfb: the light palette, a dark desktop
# theme (GTK's Adwaita dark through Qt's GTK platform theme), and the Windows style.
# Usage: tools/screenshots.sh BUILD_DIR OUT_DIR
set -eu
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
cd "$(dirname "$0")/../examples"

shoot() {
    name=$1
    shift
    env "$@" build="$build" shot="$out/$name.png" xvfb-run -a -s "-screen 0 640x480x24" sh -eu -c '
        "$build/listtree" &
        app=$!
        trap "kill $app 2>/dev/null || true" EXIT
        box=$(timeout 20 xdotool search --sync --onlyvisible --name "^listtree\$" | head -n 1)
        xdotool windowfocus --sync "$box" key Return
        win=$(timeout 20 xdotool search --sync --onlyvisible --name "^Form1\$" | head -n 1)
        xdotool windowfocus --sync "$win"
        # Open the first node fully; tick Braeburn (its parents turn mixed), tick and cut Citrus,
        # and leave the focus on Granny Smith.
        xdotool key Home asterisk Down Down space Down Down space ctrl+x Up
        sleep 1
        import -window "$win" "$shot"
        echo "screenshot: $shot"
    '
}

shoot screenshot
shoot screenshot-dark QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark
shoot screenshot-windows-style QT_STYLE_OVERRIDE=windows
