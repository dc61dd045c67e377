#!/usr/bin/env bash
# The PDF's compression, chosen by measurement: the runner's report to PDF on two processors (taskset -c 0,1)
# with the writer built at each of libdeflate's levels given (the bench build's DALVEMO_DEFLATE_LEVEL), the
# builds alternating run by run; the median wall and CPU time and the PDF's size of each. Prints a Markdown
# table. The bench build is left at the writer's own level.
#
#   bench/deflate_levels.sh KIND RUNS [LEVEL...]   (KIND control or valued; levels 1 3 6 by default; BENCH_DSN
#                                                    and ODBCINI as for the bench)
set -euo pipefail
kind=$1
runs=${2:-3}
shift 2 || shift $#
levels=("$@")
((${#levels[@]})) || levels=(1 3 6)
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"; cmake -S "$root" -B "$build" -U DALVEMO_DEFLATE_LEVEL >/dev/null' EXIT
for level in "${levels[@]}"; do
  cmake -S "$root" -B "$build" -DDALVEMO_DEFLATE_LEVEL="$level" >/dev/null
  cmake --build "$build" --target bench_report_proc >/dev/null
  cp "$build/bench/bench_report_proc" "$work/runner-$level"
done
for ((r = 0; r < runs; r++)); do
  for level in "${levels[@]}"; do
    /usr/bin/time -f "%e %U %S" -o "$work/time" taskset -c 0,1 "$work/runner-$level" runner-pdf "$kind" \
      "$work/out.pdf" >/dev/null 2>&1
    echo "$level $(cat "$work/time") $(stat -c %s "$work/out.pdf")" >>"$work/runs.txt"
  done
done
python3 - "$work/runs.txt" "$kind" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1], encoding="utf-8"):
    level, wall, user, system, size = line.split()
    runs.setdefault(int(level), []).append((float(wall), float(user) + float(system), int(size)))
print(f"| libdeflate level ({sys.argv[2]}) | runner on 2 processors | its CPU | PDF |")
print("|---|---|---|---|")
for level, rs in runs.items():
    print(f"| {level} | {statistics.median(w for w, _, _ in rs) * 1000:.0f} ms | "
          f"{statistics.median(c for _, c, _ in rs):.1f} s | {statistics.median(s for _, _, s in rs) / 1e6:.1f} MB |")
PY
