#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the program need, when they are missing.
# Usage: scripts/install-deps.sh [run|test|load|bench|vnc]
set -euo pipefail

purpose=${1:-run}

packages=(
  # build
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6
  unixodbc unixodbc-dev libsqlite3-dev sqlite3
  # Unicode's full case mappings for the window's proper case
  libicu-dev
  # the PDF writer: font subsets and page compression
  libharfbuzz-dev libdeflate-dev
  # the preview's XLSX export, written row by row in constant memory
  libxlsxwriter-dev
  # libcups: a print goes to the printer's queue only once its PDF is complete
  libcups2-dev
  # fontconfig, warmed on a thread of its own at start-up
  libfontconfig-dev
  # the ODBC drivers the program reaches its databases through
  libsqliteodbc odbc-postgresql
  # fonts for reports and screens; Liberation Sans is the report window's font
  fonts-dejavu-core fonts-liberation2
  # the sRGB profile built into every PDF, which PDF/A names as the meaning of its colours
  icc-profiles-free
  # Qt's own texts (file, print and message dialogs) in Spanish
  qt6-translations-l10n
  # a virtual X server for machines without a display, a window manager and a background for it, and the
  # screenshot tools
  xvfb xauth x11-utils x11-xserver-utils openbox imagemagick
)
case "$purpose" in
  test | load)
    # load: the tests while every core is kept busy (scripts/test_under_load.sh)
    if [[ $purpose == load ]]; then packages+=(stress-ng); fi
    packages+=(libgtest-dev libgmock-dev googletest
               postgresql postgresql-client
               poppler-utils qpdf python3
               # the PDF writer's fonts and readers: letters beyond the BMP, a CFF OpenType face, a TrueType
               # collection, colour emoji; MuPDF's reader and renderer beside poppler's; pikepdf for the
               # archival entries
               fonts-dejavu-extra fonts-urw-base35 fonts-wqy-zenhei fonts-noto-color-emoji mupdf-tools
               python3-pikepdf
               desktop-file-utils appstream groff-base
               # the VNC session's test: its server, and openssl's DES for a viewer's answer
               x11vnc openssl
               clang-14 libclang-rt-14-dev libtsan2)
    ;;
  vnc)
    # scripts/run.sh --vnc: the virtual desktop reached with a VNC viewer
    packages+=(x11vnc)
    ;;
  bench)
    packages+=(libgtest-dev libgmock-dev googletest libbenchmark-dev
               postgresql postgresql-client poppler-utils qpdf time
               libreoffice-calc-nogui valgrind util-linux
               vde-switch vde-wirefilter iproute2
               # the named peers in Python, for the system's Python: pycairo and reportlab draw the report's
               # page, pyodbc reads its rows through the same ODBC driver
               python3-cairo python3-reportlab python3-pyodbc)
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
