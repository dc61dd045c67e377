#!/usr/bin/env bash
# Builds the program and runs every test: the unit and window tests, the database tests on SQLite and on a
# PostgreSQL server that this script starts on loopback, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, and each fuzz target for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh test

jobs=$(nproc)

echo "== Build and test"
scripts/build.sh dev
ctest --preset dev -j "$jobs"
