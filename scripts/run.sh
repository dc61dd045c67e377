#!/usr/bin/env bash
# Builds the program and starts it on the embedded demo database, reached through the ODBC driver manager as
# the data source STOCK, the way the suite's menu starts it.
# Where no display is available, the program runs under a virtual X server and a screenshot of its window is
# saved instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh run
scripts/build.sh dev dalvemo make_demo_db

demo_dir="$root/.demo"
"$root/demo/make_demo_env.sh" "$demo_dir" "$root/build/dev/demo/make_demo_db"
export ODBCINI="$demo_dir/odbc.ini" ODBCSYSINI="$demo_dir/odbcsys"

program="$root/build/dev/app/dalvemo"
# The suite's menu passes its parameters as key=value; pairs. The demo database has no password.
args=("@Server=localhost; @DbName=STOCK; @Usuario=demo; @Password=; @Menu=Stock;")

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "${args[@]}"
fi

shot="$root/build/dalvemo-window.png"
echo "No display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)."
echo "Running the program under a virtual X server (Xvfb); its window will be saved to $shot."
export DALVEMO_SHOT="$shot" DALVEMO_PROGRAM="$program" DALVEMO_ARGS="${args[*]}"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$DALVEMO_PROGRAM" "$DALVEMO_ARGS" &
  pid=$!
  for _ in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q "\"Dalvemo\""; then break; fi
    if ! kill -0 "$pid" 2>/dev/null; then echo "The program ended before its window appeared."; exit 1; fi
    sleep 0.2
  done
  sleep 1
  import -window root "$DALVEMO_SHOT"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
'
echo "Screenshot of the window: $shot"
