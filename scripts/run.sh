#!/usr/bin/env bash
# Builds the program and starts it on the embedded demo database, reached through the ODBC driver manager as
# the data source STOCK, the way the suite's menu starts it.
#
#   scripts/run.sh          on your display; without one, under a virtual X server, saving a screenshot
#   scripts/run.sh --vnc    without a display: a virtual desktop to use through a VNC viewer, for you alone
#                           (a password made for the run; scripts/vnc_session.sh)
#
# On a machine without a display, the window is drawn on a virtual X server (Xvfb) with a window manager
# (Openbox) and a desktop background, and a screenshot of the screen is saved to build/dalvemo-window.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mode=window
case "${1:-}" in
  "") ;;
  --vnc) mode=vnc ;;
  *) echo "usage: $0 [--vnc]" >&2; exit 2 ;;
esac

scripts/install-deps.sh run
if [[ $mode == vnc ]]; then scripts/install-deps.sh vnc; fi
scripts/build.sh dev dalvemo make_demo_db

demo_dir="$root/.demo"
"$root/demo/make_demo_env.sh" "$demo_dir" "$root/build/dev/demo/make_demo_db"
export ODBCINI="$demo_dir/odbc.ini" ODBCSYSINI="$demo_dir/odbcsys"

program="$root/build/dev/app/dalvemo"
# The suite's menu passes its parameters as key=value; pairs. The demo database has no password.
args="@Server=localhost; @DbName=STOCK; @Usuario=demo; @Password=; @Menu=Stock;"

if [[ $mode == window && -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec "$program" "$args"
fi

# Qt wants a private runtime folder of the user's; a session started without a login (ssh, a container) has
# none.
if [[ -z "${XDG_RUNTIME_DIR:-}" || ! -d "${XDG_RUNTIME_DIR:-}" ]]; then
  XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/dalvemo-runtime.XXXXXX")
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
export QT_QPA_PLATFORM=xcb DALVEMO_PROGRAM="$program" DALVEMO_ARGS="$args"

if [[ $mode == vnc ]]; then
  exec "$root/scripts/vnc_session.sh" "$program" "$args"
fi

shot="$root/build/dalvemo-window.png"
echo "No display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)."
echo "Running the program under a virtual X server (Xvfb) with a window manager; the screen goes to $shot."
export DALVEMO_SHOT="$shot"
# A desktop on the virtual server (with_desktop.sh): a background and a window manager, which gives the
# window its frame.
xvfb-run -a -s "-screen 0 1024x768x24" "$root/scripts/with_desktop.sh" bash -c '
  "$DALVEMO_PROGRAM" "$DALVEMO_ARGS" &
  pid=$!
  window=""
  for _ in $(seq 1 150); do
    if ! kill -0 "$pid" 2>/dev/null; then echo "The program ended before its window appeared." >&2; exit 1; fi
    window=$(xwininfo -name Dalvemo 2>/dev/null | sed -n "s/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p")
    # Painted: more than a handful of colours in the window (an unpainted one is a single colour).
    if [[ -n $window ]] && (( $(import -window "$window" png:- 2>/dev/null | identify -format "%k" - 2>/dev/null || echo 0) > 16 )); then
      break
    fi
    window=""
    sleep 0.2
  done
  [[ -n $window ]] || { echo "The window did not appear painted in time." >&2; exit 1; }
  import -window root "$DALVEMO_SHOT"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
'
echo "Screenshot of the screen: $shot"
echo "To use the program, run this where a display is: on a desktop, or over ssh with X forwarding"
echo "(ssh -X $(hostname), then scripts/run.sh), or start a virtual desktop for a VNC viewer: scripts/run.sh --vnc"
