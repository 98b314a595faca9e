#!/bin/sh
# Prints the id of a visible X window named exactly NAME that is still there when looked at
# (Wine makes and drops short-lived windows while a program starts); fails after SECONDS (120).
# Usage: tools/find-window.sh NAME [SECONDS]
set -eu
seconds=${2:-120}
tries=$((seconds * 5))
for _ in $(seq "$tries"); do
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        xdotool getwindowname "$id" >/dev/null 2>&1 && { echo "$id"; exit 0; }
    done
    sleep 0.2
done
echo "no window \"$1\" after $seconds seconds" >&2
exit 1
