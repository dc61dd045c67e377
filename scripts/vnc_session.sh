#!/usr/bin/env bash
# Serves a program on a virtual desktop (Xvfb with Openbox and a background) to a VNC viewer, for its owner
# only: the VNC server listens on the loopback address alone and asks for a password made for this run,
# printed once here and kept, readable by its owner only, in a private folder that goes when the session
# ends. The password never reaches a command line (where every local user could read it in the process list):
# the server reads it from that file.
#
#   scripts/vnc_session.sh PROGRAM [ARGUMENTS...]
#
# Environment: DALVEMO_VNC_PORT, the port (default 5900). The session ends with the program.
set -euo pipefail
if [[ $# -lt 1 ]]; then
  echo "usage: $0 PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi
umask 077
port=${DALVEMO_VNC_PORT:-5900}
private=$(mktemp -d "${TMPDIR:-/tmp}/dalvemo-vnc.XXXXXX")
cleanup() { rm -rf "$private"; }
trap cleanup EXIT

# A VNC password counts its first 8 characters: 8 letters and digits, about 47 bits, made for this run.
password=
while ((${#password} < 8)); do password+=$(head -c 32 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9'); done
password=${password:0:8}
printf '%s\n' "$password" >"$private/password"

echo "A virtual desktop with the program on it, for a VNC viewer on port $port of this machine's loopback"
echo "address. From another machine, tunnel to it and connect a viewer to localhost:$port:"
echo "    ssh -L $port:localhost:$port $(hostname)"
echo "VNC password for this session (shown only now): $password"
echo "Closing the window ends the session."
unset password

export DALVEMO_VNC_PASSWORD_FILE="$private/password" DALVEMO_VNC_PORT="$port"
# Not exec: the folder goes when the desktop ends. A process group of its own, so that a signal to the session
# (Ctrl+C, a kill) ends all of it: the program, the VNC server and the virtual X server.
setsid xvfb-run -a -s "-screen 0 1280x1024x24" "$(dirname "$0")/with_desktop.sh" bash -c '
  x11vnc -display "$DISPLAY" -localhost -rfbport "$DALVEMO_VNC_PORT" -passwdfile "$DALVEMO_VNC_PASSWORD_FILE" \
    -forever -shared -quiet >/dev/null 2>&1 &
  vnc=$!
  trap "kill \$vnc 2>/dev/null" EXIT
  "$@"
' dalvemo-vnc "$@" &
session=$!
for signal in TERM INT HUP; do
  trap "kill -TERM -- -$session 2>/dev/null; wait $session; exit 143" "$signal"
done
wait "$session"
