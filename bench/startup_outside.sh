#!/usr/bin/env bash
# Start-up both ways, in alternating runs under one virtual X server on the smallest demo database: the bench's own
# pair (bench_startup and bench_bare_window with as many widgets of the same classes, each a whole process that
# ends at its first paint) and the real program from outside (bench/first_paint.c: from the process's start to its
# window's first drawing as the X server sees it, against the bare window the same way). With OTHER, a second
# build's bench_startup and dalvemo run in the same rounds (a before and an after). Prints the medians, the
# medians of the pairs' ratios and the load average (1 minute) over the runs.
#
#   bench/startup_outside.sh BUILD_DIR [PAIRS] [OTHER_BUILD_DIR]      (BUILD_DIR: a bench build)
set -uo pipefail
build=$(cd "$1" && pwd)
pairs=${2:-40}
other=${3:+$(cd "$3" && pwd)}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gcc -O2 -o "$work/first_paint" "$root/bench/first_paint.c" -lX11 "$(ls /usr/lib/*/libXdamage.so.1 | head -n 1)"
"$root/demo/make_demo_env.sh" "$work/demo" "$build/demo/make_demo_db" >/dev/null
mkdir -p "$work/home"
HOME=$work/home ODBCINI=$work/demo/odbc.ini ODBCSYSINI=$work/demo/odbcsys QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -s "$build" "$pairs" "$work" "$other" >"$work/runs.txt" <<'RUNS'
build=$1 pairs=$2 work=$3 other=$4
args="@Server=localhost; @DbName=STOCK; @Usuario=demo; @Password=; @Menu=Stock;"
kinds=$("$build/bench/bench_startup" "$args" 2>&1 | sed -n "s/^kinds: //p")
ms() { local s e; s=$(date +%s%N); setsid -w "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(((e - s) / 10000)); }
for ((i = -3; i < pairs; i++)); do
  row="$(cut -d' ' -f1 /proc/loadavg)"
  row+=" $(ms "$build/bench/bench_startup" "$args") $(ms "$build/bench/bench_bare_window" "$kinds")"
  row+=" $("$work/first_paint" "$build/app/dalvemo" "$args" 2>/dev/null)"
  row+=" $("$work/first_paint" "$build/bench/bench_bare_window" "$kinds" 2>/dev/null)"
  if [[ -n $other ]]; then
    row+=" $(ms "$other/bench/bench_startup" "$args") $("$work/first_paint" "$other/app/dalvemo" "$args" 2>/dev/null)"
  fi
  ((i >= 0)) && echo "$row"
done
RUNS
python3 - "$work/runs.txt" "$other" <<'PY'
import statistics as st, sys
rows = [l.split() for l in open(sys.argv[1])]
want = 7 if sys.argv[2] else 5
rows = [[float(x) for x in r] for r in rows if len(r) == want]  # a run whose window never drew is left out
if not rows:
    sys.exit("no complete run")
med = lambda i: st.median(r[i] for r in rows)
ratio = lambda a, b: st.median(r[a] / r[b] for r in rows)
print(f"{len(rows)} rounds, load average {min(r[0] for r in rows):.1f} to {max(r[0] for r in rows):.1f}")
print(f"inside (whole process to its first paint): program {med(1)/100:.1f} ms, bare window {med(2)/100:.1f} ms, {ratio(1, 2):.2f} x")
print(f"outside (start to the first drawing): program {med(3):.1f} ms, bare window {med(4):.1f} ms, {ratio(3, 4):.2f} x")
if sys.argv[2]:
    print(f"other build: inside {med(5)/100:.1f} ms, {ratio(5, 2):.2f} x; outside {med(6):.1f} ms, {ratio(6, 4):.2f} x; "
          f"this build against it: inside {ratio(1, 5):.2f} x, outside {ratio(3, 6):.2f} x")
PY
