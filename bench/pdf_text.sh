#!/usr/bin/env bash
# The text of every PDF that the runner's database tests print (both data sources), read back with pdftotext,
# to compare the reports' text before and after a change to how pages are drawn or written.
#
#   bench/pdf_text.sh collect BUILD_DIR OUT_DIR   runs the tests of BUILD_DIR (a dev or asan build of this tree)
#                                                 and writes OUT_DIR/NAME.txt for every PDF they print
#   bench/pdf_text.sh compare BEFORE_DIR AFTER_DIR
#                                                 the files whose text differs, with the differences
#
# bench/report-text-before.tar.xz holds the texts collected at commit 75388f8, before the pages were drawn as
# glyph runs; bench/report-text-ac21305.tar.xz those at commit ac21305, the reports in words just before the
# pages were written by our own PDF writer. Unpack one into a folder and compare a new collection against it.
# The codes a test makes up for each run (CTL or WID and seven digits) are masked too.
#
# The printed date and time are masked. compare reads any run of spaces as one and skips blank lines
# (pdftotext's layout spaces lines and columns by where glyphs fall, not by the characters), and it reads a
# ligature in the before-text (U+FB00 to U+FB06, which
# the text layer held where the page showed "fi", "fl" and the like) as the letters it stands for.
set -euo pipefail

case "${1:-}" in
  collect)
    build=$(cd "$2" && pwd)
    mkdir -p "$3"
    out=$(cd "$3" && pwd)
    pdfs=$(mktemp -d)
    trap 'rm -rf "$pdfs"' EXIT
    RUNNER_KEEP_PDF=$pdfs ctest --test-dir "$build" -j4 -R 'RunnerOnDemo|ControlSheetGrouping|ValuedReport' >"$out/ctest.log" 2>&1 || {
      echo "some tests failed, see $out/ctest.log" >&2
    }
    n=0
    for pdf in "$pdfs"/*.pdf; do
      name=$(basename "$pdf" .pdf)
      pdftotext -layout "$pdf" - | sed -E 's#[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}#DD/MM/AAAA HH:MM#g' \
        >"$out/$name.txt"
      n=$((n + 1))
    done
    echo "$n reports read into $out"
    ;;
  compare)
    before=$2 after=$3 differ=0 same=0
    for b in "$before"/*.txt; do
      name=$(basename "$b")
      a=$after/$name
      if [[ ! -f $a ]]; then
        echo "missing after: $name"
        differ=$((differ + 1))
        continue
      fi
      if diff -u <(sed -E 's/ﬀ/ff/g; s/ﬁ/fi/g; s/ﬂ/fl/g; s/ﬃ/ffi/g; s/ﬄ/ffl/g; s/ﬅ/ſt/g; s/ﬆ/st/g; s/ +/ /g; /^ ?$/d; s/CTL[0-9]{7}/CTL#######/g; s/WID[0-9]{7}/WID#######/g' "$b") \
        <(sed -E 's/ +/ /g; /^ ?$/d; s/CTL[0-9]{7}/CTL#######/g; s/WID[0-9]{7}/WID#######/g' "$a") >"$after/$name.diff"; then
        rm -f "$after/$name.diff"
        same=$((same + 1))
      else
        echo "differs: $name (see $after/$name.diff)"
        differ=$((differ + 1))
      fi
    done
    echo "$same the same, $differ different"
    ((differ == 0))
    ;;
  *)
    echo "usage: $0 collect BUILD_DIR OUT_DIR | compare BEFORE_DIR AFTER_DIR" >&2
    exit 2
    ;;
esac
