#!/usr/bin/env bash
# Runs a command on a virtual X server (DISPLAY) as a user's desktop has it: under a window manager (Openbox),
# so that windows get frames, the free area is what the manager leaves and popups and focus are the manager's,
# on a plain background. For the run command, the VNC session and the desktop tests alike.
# Usage: with_desktop.sh COMMAND [ARGS...]
set -u
said=$(mktemp)
wm=""
trap '[[ -n $wm ]] && kill "$wm" 2>/dev/null; rm -f "$said"' EXIT
# The manager is up once it has announced itself on the root window. Openbox has now and then ended at once on
# a loaded machine, saying nothing we kept; what it says is kept now, told, and it is started again (three
# times at most), since the window manager is the test's setting, not what it tests.
for attempt in 1 2 3; do
  openbox --sm-disable >"$said" 2>&1 &
  wm=$!
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  wait "$wm" 2>/dev/null
  echo "the window manager ended as it started (try $attempt, status $?):" >&2
  cat "$said" >&2
  wm=""
done
[[ -n $wm ]] || { echo "the window manager did not start" >&2; exit 1; }
# The background once the manager runs: Openbox paints the root window when it starts.
xsetroot -solid "#3a6ea5"
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
wm=""
exit $status
