#!/usr/bin/env bash
# The whole report with the keys alone (keyboard_report_driver) on a desktop: a virtual X server of 1280×800
# with a window manager. Checks every step was told and that the PDF and the workbook read back.
#   keyboard_report_test.sh DRIVER SOURCE_DIR
set -uo pipefail
driver=$1 source=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run" "$home/out"
chmod 700 "$home/run"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run KELVORN_INI_DIR=$home
out=$(bash "$source/tests/support/virtual_screen.sh" 1280x800x24 \
  "$source/scripts/with_desktop.sh" "$driver" "$home/out")
status=$?
echo "$out"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
((status == 0)) || fail "the program ended with status $status"
for step in "range typed BEB to" "lookup opened" "preview " "found 1 de" "saved $home/out/informe.pdf" \
            "menu Archivo open" "saved $home/out/informe.xlsx" "preview closed" "closing the program"; do
  grep -q "^$step" <<<"$out" || fail "no step: $step"
done
picked=$(sed -n 's/^lookup opened .* picks //p' <<<"$out")
text=$(pdftotext -layout "$home/out/informe.pdf" - 2>/dev/null)
grep -q "$picked" <<<"$text" || fail "the PDF does not hold the article picked ($picked)"
grep -q "Artículos: desde BEB hasta $picked" <<<"$text" || fail "the PDF's criteria are not the range typed"
# Read whole before grep looks: grep -q leaving at the first match would break the reader's pipe, and
# pipefail would count that as a failure.
cells=$(python3 "$source/tests/runner/read_xlsx.py" "$home/out/informe.xlsx")
grep -q "$picked" <<<"$cells" || fail "the workbook does not hold the article picked"
((failures == 0))
