#!/usr/bin/env bash
# Round trips to PostgreSQL for a clerk's first minute, counted and timed: the session's start-up, the report
# window's load, the lookup dialog's rows and one keystroke in its search, page 1 of the report on screen
# (bench_program phases). Every connection of the program goes through a counting proxy on loopback
# (bench/round_trips.py), once as it is and once holding every chunk for half of DELAY_MS in each direction,
# so that each round trip costs DELAY_MS more, as behind a slow link. Prints a Markdown table.
#
# With LINK_CLIENT_NS, LINK_SERVER_NS and LINK_SERVER_ADDRESS set (bench/slow_link.sh sets them), the server
# runs in the server's network namespace: the fast runs reach it on that namespace's loopback, the slow runs
# from the client's namespace over the delayed link between the two, the proxy adding no delay.
#
#   bench/round_trips.sh BUILD_DIR PG_DIR [DELAY_MS] [RUNS]
#
# BENCH_LOOKUP_PAUSE_MS in the environment: a clerk's pause between the window's first paint and the lookup
# (see bench_program), after which the lookup's step is counted.
#
# BUILD_DIR: a bench build (bench_program in BUILD_DIR/bench); PG_DIR: a PostgreSQL test server's folder
# (tests/fixtures/postgres_test_server.sh start PG_DIR), its odbc.ini with the data source STOCK_PG. The
# program runs on the offscreen platform: what it says to the server is the same on any display.
set -euo pipefail
build=$(cd "$1" && pwd)
pg=$(cd "$2" && pwd)
delay=${3:-20}
runs=${4:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
server_port=$(sed -n 's/^Port = //p' "$pg/odbc.ini" | head -n 1)
proxy_port=$((server_port + 1000))
sed "s/^Port = .*/Port = $proxy_port/" "$pg/odbc.ini" >"$work/odbc.ini"
chmod 600 "$work/odbc.ini"
args="@Server=localhost; @DbName=STOCK_PG; @Usuario=; @Password=; @Menu=Stock;"
in_ns() {  # namespace (empty: this one), command...
  if [[ -n $1 ]]; then local ns=$1; shift; ip netns exec "$ns" "$@"; else shift; "$@"; fi
}
for d in 0 "$delay"; do
  for ((r = 0; r < runs; r++)); do
    rm -rf "$work/home" && mkdir -p "$work/home"
    proxy_ns= program_ns= bind=127.0.0.1 hold=$d
    if [[ -n ${LINK_SERVER_NS:-} ]]; then
      proxy_ns=$LINK_SERVER_NS program_ns=$LINK_SERVER_NS hold=0
      if [[ $d != 0 ]]; then program_ns=$LINK_CLIENT_NS bind=$LINK_SERVER_ADDRESS; fi
    fi
    sed "s/^Servername = .*/Servername = $bind/" "$work/odbc.ini" >"$work/odbc-run.ini"
    chmod 600 "$work/odbc-run.ini"
    in_ns "$proxy_ns" timeout 120 python3 "$root/bench/round_trips.py" --bind "$bind" --listen "$proxy_port" \
      --server "$server_port" --delay-ms "$hold" --log "$work/trips-$d-$r.txt" -- \
      ${program_ns:+ip netns exec "$program_ns"} env HOME="$work/home" ODBCINI="$work/odbc-run.ini" \
      ${BENCH_LOOKUP_PAUSE_MS:+BENCH_LOOKUP_PAUSE_MS=$BENCH_LOOKUP_PAUSE_MS} \
      QT_QPA_PLATFORM=offscreen "$build/bench/bench_program" phases control "$args" \
      2>"$work/marks-$d-$r.txt" >/dev/null || true
  done
done
python3 - "$work" "$delay" "$runs" <<'PY'
import statistics, sys
work, delay, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
steps = [("start-up: the session and the window made", "start", "session"),
         ("the window's first paint", "session", "window"),
         ("lookup dialog's rows", "asked", "lookup"), ("one keystroke (after the 250 ms typing pause)", "typed", "keystroke"),
         ("page 1 of the report on screen", "report", "page1")]
def run(d, r):
    marks = {}
    for line in open(f"{work}/marks-{d}-{r}.txt", encoding="utf-8"):
        p = line.split()
        if len(p) == 3 and p[0] == "mark":
            marks[p[1]] = float(p[2])
    trips = [float(l.split()[0]) for l in open(f"{work}/trips-{d}-{r}.txt", encoding="utf-8") if l.strip()]
    marks.setdefault("asked", marks.get("window", 0.0))  # no pause: the lookup is opened at the first paint
    out = {}
    for name, a, b in steps:
        if a in marks and b in marks:
            out[name] = (sum(1 for t in trips if marks[a] <= t < marks[b]), marks[b] - marks[a])
    return out
rows = {d: [run(d, r) for r in range(runs)] for d in ("0", delay)}
print(f"| step | round trips | time on loopback | time, {delay} ms a round trip | round trips × {delay} ms | added |")
print("|---|---|---|---|---|---|")
for name, _, _ in steps:
    fast = [x[name] for x in rows["0"] if name in x]
    slow = [x[name] for x in rows[delay] if name in x]
    if not fast or not slow:
        print(f"| {name} | — | — | — | — | — |")
        continue
    n = statistics.median(t for t, _ in fast)
    f = statistics.median(s for _, s in fast)
    s = statistics.median(s for _, s in slow)
    ns = statistics.median(t for t, _ in slow)
    print(f"| {name} | {n:.0f} ({ns:.0f} slow) | {f * 1000:.0f} ms | {s * 1000:.0f} ms | {n * float(delay):.0f} ms | {(s - f) * 1000:.0f} ms |")
# Which connections a step's round trips were on, in the first slow run: connection 1 is the session's, the
# others are numbered in the order they were opened (a count beside the rows, the report's own, ...).
marks = {}
for line in open(f"{work}/marks-{delay}-0.txt", encoding="utf-8"):
    p = line.split()
    if len(p) == 3 and p[0] == "mark":
        marks[p[1]] = float(p[2])
trips = [l.split() for l in open(f"{work}/trips-{delay}-0.txt", encoding="utf-8") if l.strip()]
marks.setdefault("asked", marks.get("window", 0.0))
print()
print("By connection, in the first slow run:")
for name, a, b in steps:
    if a not in marks or b not in marks:
        continue
    on = [c for t, c in trips if marks[a] <= float(t) < marks[b]]
    print(f"- {name}: " + (", ".join(f"connection {c}: {on.count(c)}" for c in sorted(set(on), key=int)) or "none"))
PY
