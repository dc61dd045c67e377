#!/usr/bin/env bash
# What the terminal is told without a display and without any setting: an unknown option, --help and
# --version together, and a start that needs a display where there is none, each answered in Spanish with the
# hint to --help and a status of the program's own, never with the toolkit's abort.
#   terminal_test.sh PROGRAM
set -uo pipefail
program=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
failures=0

# expect STATUS STREAM TEXT... -- ARGUMENTS...: the program's status, and every TEXT in STREAM (out or err).
expect() {
  local status=$1 stream=$2
  shift 2
  local texts=()
  while [[ $1 != -- ]]; do texts+=("$1"); shift; done
  shift
  env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$program" "$@" >"$home/out" 2>"$home/err"
  local got=$?
  local what="dalvemo $*"
  if [[ $got != "$status" ]]; then
    echo "FAIL: $what ended with status $got, not $status; it wrote: $(cat "$home/out" "$home/err")" >&2
    failures=$((failures + 1))
    return
  fi
  for text in "${texts[@]}"; do
    if ! grep -qF -- "$text" "$home/$stream"; then
      echo "FAIL: $what: \"$text\" is not in its $stream: $(cat "$home/$stream")" >&2
      failures=$((failures + 1))
    fi
  done
  if grep -qiE 'qt\.qpa|xcb|platform plugin' "$home/out" "$home/err"; then
    echo "FAIL: $what: the toolkit's own message reached the terminal: $(cat "$home/err")" >&2
    failures=$((failures + 1))
  fi
}

expect 2 err "opción desconocida: «--bogus»" "dalvemo --help" -- --bogus
expect 2 err "opción desconocida: «-x»" -- --help -x
expect 0 out "@DbName" "--version" -- --help --version
expect 1 err "no se pudo abrir la pantalla" "dalvemo --help" --
expect 1 err "no se pudo abrir la pantalla" -- "@Server=db1; @DbName=STOCK; @Usuario=ana; @Password=x;"

if ((failures)); then
  echo "terminal test: $failures failures" >&2
  exit 1
fi
echo "terminal test: every answer in Spanish, none by the toolkit"
