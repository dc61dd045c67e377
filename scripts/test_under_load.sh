#!/usr/bin/env bash
# Runs the test command while every core is kept busy, to show that no test's verdict depends on the
# machine's speed: a stress-ng worker per core spins for as long as the runs last, and the test command runs
# beside it, RUNS times in a row (default 3), stopping at the first run that fails.
#
#   scripts/test_under_load.sh [RUNS]
#
# Prints each run's wall time and the load average beside it; the exit status is the first failing run's, or 0.
# DALVEMO_JOBS and DALVEMO_FUZZ_SECONDS pass to the test command as they are.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
runs=${1:-3}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [RUNS]" >&2; exit 2; }

scripts/install-deps.sh load || exit 1

log_dir=$root/build/load
mkdir -p "$log_dir"
stress-ng --cpu "$(nproc)" --cpu-method all --quiet &
stress=$!
# The stress workers end with this script, however it ends.
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null' EXIT
trap 'exit 130' INT TERM
sleep 5  # the workers are spinning before the first run starts

times=()
status=0
for ((run = 1; run <= runs; run++)); do
  echo "== Run $run of $runs under load ($(nproc) stress-ng workers; load average $(cut -d' ' -f1-3 /proc/loadavg))"
  begin=$(date +%s)
  scripts/test.sh 2>&1 | tee "$log_dir/run-$run.log"
  status=${PIPESTATUS[0]}
  times+=($(($(date +%s) - begin)))
  if ((status != 0)); then
    echo "Run $run failed (exit $status); its output is in $log_dir/run-$run.log"
    break
  fi
done

echo
echo "== Under load: $(nproc) stress-ng workers, load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
for i in "${!times[@]}"; do
  printf '  run %d  %d min %02d s\n' $((i + 1)) $((times[i] / 60)) $((times[i] % 60))
done
if ((status == 0)); then echo "  all $runs runs passed"; else echo "  stopped at a failed run"; fi
exit "$status"
