#!/bin/sh
# Starts openbox on $DISPLAY and returns once it manages the display: a window that appears
# before then cannot be activated ("your windowmanager claims not to support
# _NET_ACTIVE_WINDOW"). openbox ends with the display. Fails after thirty seconds.
set -eu
openbox --sm-disable >/dev/null 2>&1 &
for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && exit 0
    sleep 0.1
done
echo "openbox did not start" >&2
exit 1
