# What the Xvfb scripts share, sourced by them with the program's path in $prog: the tools they
# need, a scratch folder ($work) and the processes to end ($pids), failing with the logs, waiting,
# outline files, the X server with a window manager, and starting the program in a folder.
# Exits 77 (the test is skipped) without Xvfb.

command -v Xvfb >/dev/null || { echo "Xvfb is not installed: skipped"; exit 77; }
for tool in openbox xdotool xwininfo xprop xclip iconv; do
    command -v "$tool" >/dev/null || { echo "missing $tool (tools/deps.sh test installs it)"; exit 1; }
done

work=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log; do [ -s "$log" ] && { echo "--- $log"; tail -n 5 "$log"; }; done
    exit 1
}

# Runs a command until it succeeds, for at most $1 seconds.
wait_for() {
    limit=$1
    shift
    end=$(($(date +%s) + limit))
    until "$@"; do
        [ "$(date +%s)" -lt "$end" ] || return 1
        sleep 0.1
    done
}

# An outline file as the program reads it: UTF-16LE with FF FE; lines on stdin.
write_list() {
    mkdir -p "$1"
    { printf '\377\376'; iconv -f UTF-8 -t UTF-16LE; } >"$1/list.txt"
}

# The X server, started on a free display it names once it accepts clients, then the window
# manager.
start_display() {
    Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pids="$! $pids"
    wait_for 30 test -s "$work/display" || fail "Xvfb did not start"
    DISPLAY=:$(cat "$work/display")
    export DISPLAY
    export XDG_RUNTIME_DIR="$work"
    export QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY
    "$kit_dir/../tools/start-window-manager.sh" || fail "openbox did not start"
}

# Starts the program in folder $1 of $work; prints its process id (exec keeps the subshell's id).
start() {
    (cd "$work/$1" && exec "$prog") >"$work/$1.log" 2>&1 &
    echo $!
}

# The id of program $1's visible window named exactly $2, once there is one. A window that
# closes while xdotool looks through the windows (a long load's progress window) ends the
# search with an X error: look again.
window() {
    for try in 1 2 3 4 5; do
        found=$(timeout 60 xdotool search --sync --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -n 1) || true
        [ -z "$found" ] || { echo "$found"; return; }
    done
}
