#!/usr/bin/env bash
# Builds the program and runs every test: the unit and window tests, the database tests on SQLite and on a
# PostgreSQL server that CTest starts on loopback, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (with LeakSanitizer), the tests of threaded code under ThreadSanitizer, and each
# fuzz target for a bounded time.
#
# Every stage runs that can: the tests need their build, but a failed stage stops no other, so that one run
# tells everything. The output ends with a summary of the stages, each passed, failed or not run, with its
# wall time; the exit status is 0 only when every stage passed.
#
# DALVEMO_JOBS caps the parallel jobs (all cores by default); DALVEMO_FUZZ_SECONDS is each fuzz target's run
# (30 s by default).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1

scripts/install-deps.sh test || exit 1

jobs=${DALVEMO_JOBS:-$(nproc)}
fuzz_seconds=${DALVEMO_FUZZ_SECONDS:-30}

names=()
results=()   # passed, FAILED or "not run"
times=()     # wall seconds; -1 for a stage that did not run
notes=()     # why a stage did not run
failures=()  # the tests that failed in a stage, one per line
started=$(date +%s)

# stage NAME COMMAND...: runs the command as one stage, timed, and records how it ended.
stage() {
  local name=$1
  shift
  echo
  echo "== $name"
  local begin status
  begin=$(date +%s)
  "$@"
  status=$?
  names+=("$name")
  times+=($(($(date +%s) - begin)))
  if ((status == 0)); then results+=(passed); else results+=(FAILED); fi
  notes+=("")
  failures+=("")
  return $status
}

# not_run NAME WHY: a stage that could not run because one before it failed.
not_run() {
  names+=("$1")
  results+=("not run")
  times+=(-1)
  notes+=("($2)")
  failures+=("")
}

# The tests that the last ctest run in a build folder saw fail, for the summary.
failed_tests() {
  local log=$1/Testing/Temporary/LastTestsFailed.log
  [[ -f $log ]] && sed 's/^[0-9]*://' "$log"
}

duration() {
  local s=$1
  if ((s < 0)); then
    echo "-"
  elif ((s >= 60)); then
    printf '%d min %02d s' $((s / 60)) $((s % 60))
  else
    printf '%d s' "$s"
  fi
}

joined() {
  local IFS=,
  local list="$*"
  echo "${list//,/, }"
}

summary() {
  echo
  echo "== Summary ($(nproc) cores, $jobs jobs, load average $(cut -d' ' -f1-3 /proc/loadavg))"
  local i line failed=() skipped=()
  for i in "${!names[@]}"; do
    printf '  %-23s %-8s %12s  %s\n' "${names[$i]}" "${results[$i]}" "$(duration "${times[$i]}")" \
      "${notes[$i]}" | sed 's/ *$//'
    if [[ -n ${failures[$i]} ]]; then
      local shown
      shown=$(head -n 20 <<<"${failures[$i]}")
      while IFS= read -r line; do echo "      $line"; done <<<"$shown"
      local more=$(($(wc -l <<<"${failures[$i]}") - $(wc -l <<<"$shown")))
      ((more > 0)) && echo "      ... and $more more"
    fi
    case ${results[$i]} in
      FAILED) failed+=("${names[$i]}") ;;
      "not run") skipped+=("${names[$i]}") ;;
    esac
  done
  printf '  %-23s %-8s %12s\n' total "" "$(duration $(($(date +%s) - started)))"
  if ((${#failed[@]} + ${#skipped[@]})); then
    local what
    what="failed: $(joined "${failed[@]}")"
    ((${#skipped[@]})) && what+="; not run: $(joined "${skipped[@]}")"
    echo "scripts/test.sh: FAILED ($what)"
    return 1
  fi
  echo "scripts/test.sh: every stage passed"
}

plain_tests() {
  rm -f build/dev/Testing/Temporary/LastTestsFailed.log
  ctest --preset dev -j "$jobs"
}

# The sanitizers' options are the asan test preset's (CMakePresets.json), so that a plain `ctest --preset asan`
# runs as this stage does. Stacks are unwound from the debug information, not by frame pointers, so that a leak
# inside a driver built without frame pointers is attributed to it and matched by the suppressions, which name
# only libraries that are not ours. That unwinding on every allocation is most of the sanitizer run's time, so
# it stops at ten frames: enough to reach the driver from any allocation it makes, and to place any report of
# ours.
sanitizer_tests() {
  rm -f build/asan/Testing/Temporary/LastTestsFailed.log
  ctest --preset asan -j "$jobs"
}

# The tsan test preset runs only the tests labelled "threads" (those whose code shares state between threads):
# the rest would repeat the plain run at many times its cost. Its suppressions name only libraries that are not
# ours, each with its reason; a longer history lets a report find the stack of its older access, which is also
# what places it in one of those libraries. The tests that start pdftotext fork a process that has threads,
# which the sanitizer would otherwise refuse. The C library calls that those libraries make (malloc, realloc,
# memcpy) are not checked: their accesses are ordered by the libraries' own locks, which the sanitizer cannot
# see, and GCC 12's runtime could stop the process with a CHECK failure of its own while reporting one.
thread_sanitizer_tests() {
  rm -f build/tsan/Testing/Temporary/LastTestsFailed.log
  ctest --preset tsan -j "$jobs"
}

fuzz() {
  echo "each target for ${fuzz_seconds} s"
  cmake --preset fuzz -DDALVEMO_FUZZ_SECONDS="$fuzz_seconds" >/dev/null || return 1
  local targets
  targets=$(sed -n 's/^dalvemo_add_fuzzer(\([a-z_]*\).*/\1/p' fuzz/CMakeLists.txt)
  # shellcheck disable=SC2086
  cmake --build build/fuzz -j "$jobs" --target $targets || return 1
  rm -f build/fuzz/Testing/Temporary/LastTestsFailed.log
  ctest --test-dir build/fuzz -R '^fuzz_' -j "$jobs" --output-on-failure
}

# An interrupted run still says how far it got.
trap 'echo; echo "scripts/test.sh: interrupted"; summary; exit 130' INT TERM

if stage build scripts/build.sh dev; then
  stage tests plain_tests || failures[-1]=$(failed_tests build/dev)
else
  not_run tests "build failed"
fi
if stage "sanitizer build" scripts/build.sh asan; then
  stage "sanitizer tests" sanitizer_tests || failures[-1]=$(failed_tests build/asan)
else
  not_run "sanitizer tests" "sanitizer build failed"
fi
if stage "thread sanitizer build" scripts/build.sh tsan; then
  stage "thread sanitizer tests" thread_sanitizer_tests || failures[-1]=$(failed_tests build/tsan)
else
  not_run "thread sanitizer tests" "thread sanitizer build failed"
fi
stage fuzz fuzz || failures[-1]=$(failed_tests build/fuzz)

trap - INT TERM
summary
