#!/usr/bin/env bash
# Runs a command on a virtual X server of its own (Xvfb) with one screen of the given size, then ends the
# server. The server chooses a free display itself and tells it (-displayfd), so that tests started at once
# never pick the same one, as xvfb-run's look at the lock files lets two of them do (the second server then
# fails, or its window manager finds the first one's and ends).
#   virtual_screen.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGS...]
set -u
screen=$1
shift
told=$(mktemp)
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$told" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$told"' EXIT
# The server writes its display's number once it accepts clients; only its end tells that it never will.
until grep -q '^[0-9][0-9]*$' "$told"; do
  kill -0 "$server" 2>/dev/null || { echo "the virtual X server did not start" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(head -n 1 "$told")"
"$@"
