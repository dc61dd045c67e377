#!/usr/bin/env bash
# The PDF's compression, chosen by measurement: the runner's report to PDF on two processors (taskset -c 0,1)
# with every compress2() call of the process made at zlib's level 1, 3 and 6 (the writer's default), or by
# libdeflate at level 1 and 6 (bench/zlib_level.c, preloaded), the settings alternating run by run; the
# median wall time and the PDF's size of each. Prints a Markdown table.
#
#   bench/zlib_levels.sh BUILD_DIR KIND RUNS   (KIND control or valued; BENCH_DSN and ODBCINI as for the bench)
set -euo pipefail
build=$(cd "$1" && pwd)
kind=$2
runs=${3:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -shared -fPIC -o "$work/zlib_level.so" "$root/bench/zlib_level.c" -ldeflate -ldl
settings=("zlib 1" "zlib 3" "zlib 6" "libdeflate 1" "libdeflate 6")
for ((r = 0; r < runs; r++)); do
  for s in "${settings[@]}"; do
    engine=${s% *} level=${s#* }
    /usr/bin/time -f "%e" -o "$work/time" env LD_PRELOAD="$work/zlib_level.so" BENCH_ZLIB_LEVEL="$level" \
      BENCH_DEFLATE="$engine" taskset -c 0,1 "$build/bench/bench_report_proc" runner-pdf "$kind" "$work/out.pdf" \
      >/dev/null 2>&1
    echo "$engine $level $(cat "$work/time") $(stat -c %s "$work/out.pdf")" >>"$work/runs.txt"
  done
done
python3 - "$work/runs.txt" "$kind" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1], encoding="utf-8"):
    engine, level, wall, size = line.split()
    runs.setdefault((engine, int(level)), []).append((float(wall), int(size)))
print(f"| compression ({sys.argv[2]}) | runner on 2 processors | PDF |")
print("|---|---|---|")
for (engine, level), rs in runs.items():
    print(f"| {engine} level {level} | {statistics.median(w for w, _ in rs) * 1000:.0f} ms | "
          f"{statistics.median(s for _, s in rs) / 1e6:.1f} MB |")
PY
