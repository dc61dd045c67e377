#!/usr/bin/env bash
# Builds the program and runs every test: the unit and window tests, the database tests on SQLite and on a
# PostgreSQL server that CTest starts on loopback, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (with LeakSanitizer), and each fuzz target for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh test

jobs=${DALVEMO_JOBS:-$(nproc)}
fuzz_seconds=${DALVEMO_FUZZ_SECONDS:-30}

echo "== Build and run the tests"
scripts/build.sh dev
ctest --preset dev -j "$jobs"

echo "== The same tests under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
scripts/build.sh asan
# Stacks are unwound in full so that a leak inside a driver built without frame pointers is attributed to it
# and matched by the suppressions, which name only libraries that are not ours.
ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:detect_stack_use_after_return=1 \
LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j "$jobs"

echo "== Fuzz targets, ${fuzz_seconds} s each"
cmake --preset fuzz -DDALVEMO_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
targets=$(sed -n 's/^dalvemo_add_fuzzer(\([a-z_]*\).*/\1/p' fuzz/CMakeLists.txt)
# shellcheck disable=SC2086
cmake --build build/fuzz -j "$jobs" --target $targets
ctest --test-dir build/fuzz -R '^fuzz_' -j "$jobs" --output-on-failure
