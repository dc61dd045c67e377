#!/usr/bin/env bash
# The report runner's rooms as CMake links them: the target graph of a configured build (cmake --graphviz),
# cut down to the runner's libraries and the libraries of ours that they link, written as a Graphviz file and
# printed as a list of arrows, the runner on top. tests/rooms checks that every arrow runs down.
#
#   scripts/rooms_graph.sh [BUILD_DIR]     (default: build/dev, configured with `cmake --preset dev`)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
[[ -f $build/CMakeCache.txt ]] || { echo "$build is not a configured build folder" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cmake --graphviz="$work/targets.dot" . >/dev/null)
out=$build/rooms.dot
python3 - "$work/targets.dot" "$out" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
names = dict(re.findall(r'"(node\d+)" \[ label = "([^"]+)"', text))
edges = sorted({(names[a], names[b]) for a, b in re.findall(r'"(node\d+)" -> "(node\d+)"', text)})
runner = [n for n in names.values() if n.startswith("suite_report")]
kept = [(a, b) for a, b in edges if a in runner and b.startswith("suite_")]
with open(sys.argv[2], "w", encoding="utf-8") as f:
    f.write("digraph rooms {\n  rankdir=TB;\n  node [shape=box];\n")
    for a, b in kept:
        f.write(f'  "{a}" -> "{b}";\n')
    f.write("}\n")
order = ["suite_report_runner", "suite_report_preview", "suite_report_production", "suite_report_output",
         "suite_report_pdf", "suite_report_rows", "suite_report_pages", "suite_report"]
for a in order:
    below = [b for x, b in kept if x == a]
    print(f"{a} -> {', '.join(below)}")
PY
echo "(written to $out)"
