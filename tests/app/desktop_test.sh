#!/usr/bin/env bash
# On a virtual X server of 1280×800, with a window manager (Openbox) as a desktop has one: the
# program started without arguments, through its login dialog on the demo's data source to the report window,
# "Valorizado" chosen with the arrow keys. Checks that the short window shows nothing of the price frame, and
# that the tall one lies wholly on the screen with its price frame in view; saves screenshots of the screen
# (the login dialog, the short and the tall window) into SHOTS, named after the scale factor and the screen.
#   desktop_test.sh DRIVER SHOTS SCALE
set -uo pipefail
# A virtual X server of its own, on a display that the server chooses free, with the window manager the other
# desktop tests have.
if [[ -z ${DALVEMO_DESKTOP_SERVER:-} ]]; then
  support=$(dirname "$0")/../support
  exec bash "$support/virtual_screen.sh" 1280x800x24 \
    bash "$(dirname "$0")/../../scripts/with_desktop.sh" env DALVEMO_DESKTOP_SERVER=1 bash "$0" "$@"
fi
driver=$1 shots=$2 scale=$3
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run" "$shots"
chmod 700 "$home/run"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run KELVORN_INI_DIR=$home

screen=$(xdpyinfo | sed -n 's/^ *dimensions: *\([0-9x]*\) pixels.*/\1/p')
out=$(DALVEMO_DRIVE_SHOTS=$shots DALVEMO_DRIVE_SUFFIX="-scale-$scale-$screen" DALVEMO_DRIVE_TALL=1 \
  DALVEMO_DRIVE_PASSWORDS="" QT_SCALE_FACTOR=$scale "$driver")
status=$?
echo "$out"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
((status == 0)) || fail "the program ended with status $status"
grep -q '^dialog 1 .*source=STOCK user=demo' <<<"$out" || fail "the login dialog did not offer the demo"
grep -q '^window$' <<<"$out" || fail "the report window was not reached"
grep -q '^short .* sliver=0$' <<<"$out" || fail "the short window shows part of the price frame"
grep -q '^tall .* onscreen=1 price=1$' <<<"$out" || fail "the tall window is not wholly on the screen"
grep -q '^shot-failed' <<<"$out" && fail "a screenshot could not be saved"
for shot in login short tall; do
  [[ -s $shots/dalvemo-$shot-scale-$scale-$screen.png ]] || fail "no screenshot dalvemo-$shot-scale-$scale-$screen.png"
done

# The window remembered "Valorizado": the next start opens tall, and wholly on the screen.
again=$(DALVEMO_DRIVE_SHOTS=$shots DALVEMO_DRIVE_SUFFIX="-scale-$scale-$screen" DALVEMO_DRIVE_OPENED=1 \
  DALVEMO_DRIVE_PASSWORDS="" QT_SCALE_FACTOR=$scale "$driver")
status=$?
echo "$again"
((status == 0)) || fail "the second start ended with status $status"
grep -q '^dialog 1 .*source=STOCK user=demo focus=Contrasena' <<<"$again" || fail "the login was not remembered"
grep -q '^opened tall=1 .*[0-9]$' <<<"$again" || fail "the window remembered as tall did not open tall on the screen"

((failures == 0)) || exit 1
echo "Screenshots: $shots/dalvemo-{login,short,tall,opened}-scale-$scale-$screen.png"
