#!/usr/bin/env bash
# Configures and builds a preset (dev by default) into build/<preset>; further arguments name the targets to
# build (all of them by default).
#   scripts/build.sh [PRESET] [TARGET...]
# DALVEMO_JOBS caps the parallel jobs (all cores by default), for a machine that others share.
set -euo pipefail
preset=${1:-dev}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset "$preset" >/dev/null
if (($#)); then
  cmake --build --preset "$preset" -j "${DALVEMO_JOBS:-$(nproc)}" --target "$@"
else
  cmake --build --preset "$preset" -j "${DALVEMO_JOBS:-$(nproc)}"
fi
