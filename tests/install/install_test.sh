#!/usr/bin/env bash
# Does what the README tells a new user: in a fresh copy of the source tree, the run command, then the install
# command into the user's ~/.local (a home of the test's own); then checks the installed tree as a desktop and
# a user meet it: every file in its place, the desktop entry and the AppStream metainfo valid, the icon at every
# size, the manual pages without warnings, and --help and --version answered without a display or a database.
#   install_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The tree as a clone has it: the tracked files and the new ones not ignored, without any build.
tree=$work/dalvemo
mkdir -p "$tree"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 -r cp --parents -t "$tree" 2>/dev/null) || true
[[ -x $tree/scripts/run.sh ]] || { echo "install test: could not copy the source tree" >&2; exit 1; }
export HOME=$work/home
mkdir -p "$HOME"
# Without a display the run command draws the window on a virtual X server and ends once it has painted.
unset DISPLAY WAYLAND_DISPLAY
command=$(sed -n '/^Run the program on the embedded demo database:/,/^Run all the tests:/p' "$source_dir/README.md" |
  sed -n 's/^    \(scripts\/[^ ]*\)$/\1/p')
install_command=$(sed -n 's/^    \(cmake --install [^#]*[^ #]\) *#.*$/\1/p' "$source_dir/README.md")
[[ $command == scripts/run.sh ]] || fail "the README's run command is \"$command\", which this test does not know"
[[ $install_command == "cmake --install build/dev --prefix ~/.local" ]] ||
  fail "the README's install command is \"$install_command\", which this test does not know"
if ! (cd "$tree" && scripts/run.sh >"$work/run.log" 2>&1); then
  fail "scripts/run.sh: $(tail -n 20 "$work/run.log")"
fi
if ! (cd "$tree" && cmake --install build/dev --prefix ~/.local >"$work/install.log" 2>&1); then
  fail "cmake --install after scripts/run.sh: $(tail -n 20 "$work/install.log")"
fi
prefix=$HOME/.local

app_id=com.kelvorn.Dalvemo
for file in bin/dalvemo libexec/dalvemo/dalvemo libexec/dalvemo/reports/MA_Inv1.rep \
  libexec/dalvemo/reports/MA_Inv2.rep share/dalvemo/reports/MA_Inv1.rep share/doc/dalvemo/FORMAT.md \
  share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
  share/icons/hicolor/scalable/apps/$app_id.svg share/man/man1/dalvemo.1 share/man/es/man1/dalvemo.1; do
  [[ -e $prefix/$file ]] || fail "$file is not installed"
done
[[ -L $prefix/bin/dalvemo && -x $prefix/bin/dalvemo ]] || fail "bin/dalvemo is no link to the program"

desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate: $(appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml")"
appstreamcli validate-tree --no-net "$prefix" >/dev/null || fail "appstreamcli validate-tree"

for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  if [[ ! -f $png ]]; then
    fail "no icon at $size pixels"
  elif [[ $(identify -format '%wx%h' "$png") != "${size}x${size}" ]]; then
    fail "the $size-pixel icon is $(identify -format '%wx%h' "$png")"
  fi
done

for page in man1/dalvemo.1 es/man1/dalvemo.1; do
  warnings=$(groff -k -man -Tutf8 -ww -z "$prefix/share/man/$page" 2>&1 || true)
  [[ -z $warnings ]] || fail "$page: $warnings"
done

# No display, no data sources, no settings: the answers come before any of them would be needed.
run() { env -i PATH=/usr/bin:/bin HOME="$prefix" "$prefix/bin/dalvemo" "$@"; }
help=$(run --help) || fail "--help ended with status $?"
[[ $help == *"@DbName"* && $help == *"--version"* ]] || fail "--help printed: $help"
version=$(run --version) || fail "--version ended with status $?"
[[ $version =~ ^dalvemo\ [0-9]+\.[0-9]+ ]] || fail "--version printed: $version"

if ((failures)); then
  echo "install test: $failures failures" >&2
  exit 1
fi
echo "install test: the installed tree is complete and valid"
