#!/usr/bin/env bash
# Runs a command on the virtual X server that virtual_screen.sh started, under a window manager (Openbox), as a
# user's desktop has it: windows get frames, the free area is what the manager leaves, popups and focus are the
# manager's.
# Usage: virtual_screen.sh WxHx24 with_desktop.sh COMMAND [ARGS...]
set -u
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The manager is up once it has announced itself on the root window.
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  kill -0 "$wm" 2>/dev/null || { echo "the window manager did not start" >&2; exit 1; }
  sleep 0.1
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $status
