#!/usr/bin/env bash
# Builds the demo database into DIR and registers it in DIR/odbc.ini as the ODBC data source STOCK. Point the
# driver manager at it with ODBCINI=DIR/odbc.ini ODBCSYSINI=DIR/odbcsys; nothing outside DIR is touched.
#
#   make_demo_env.sh DIR [ARTICLES] [GENERATOR]
#
# ARTICLES: how many articles (default 3000). GENERATOR: the make_demo_db program, also taken from the
# environment variable MAKE_DEMO_DB (default: the newest build/*/demo/make_demo_db of this tree).
# SQLITE_ODBC_DRIVER in the environment names the SQLite3 ODBC driver library (default: found under /usr/lib or
# through odbcinst).
set -euo pipefail

if [[ $# -lt 1 || $# -gt 3 ]]; then
  echo "usage: $0 DIR [ARTICLES] [GENERATOR]" >&2
  exit 2
fi
dir=$1
shift
articles=3000
generator=${MAKE_DEMO_DB:-}
for arg in "$@"; do
  if [[ "$arg" =~ ^[0-9]+$ ]]; then
    articles=$arg
  else
    generator=$arg
  fi
done
here=$(cd "$(dirname "$0")" && pwd)

if [[ -z "$generator" ]]; then
  generator=$(ls -t "$here"/../build/*/demo/make_demo_db 2>/dev/null | head -n 1 || true)
fi
if [[ -z "$generator" || ! -x "$generator" ]]; then
  echo "$0: make_demo_db not found; build the project first or set MAKE_DEMO_DB" >&2
  exit 1
fi

driver=${SQLITE_ODBC_DRIVER:-}
if [[ -z "$driver" ]]; then
  driver=$(ls /usr/lib/*/odbc/libsqlite3odbc.so /usr/lib/odbc/libsqlite3odbc.so 2>/dev/null | head -n 1 || true)
fi
if [[ -z "$driver" ]] && command -v odbcinst >/dev/null; then
  driver=$(odbcinst -q -d -n SQLite3 2>/dev/null | sed -n 's/^Driver[[:space:]]*=[[:space:]]*//p' | head -n 1)
fi
if [[ -z "$driver" ]]; then
  echo "$0: the SQLite3 ODBC driver was not found (Debian package libsqliteodbc)" >&2
  exit 1
fi

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
"$generator" --out "$dir/stock.db" --articles "$articles"

data_source() {  # name, database file
  cat <<INI
[$1]
Description = Stock module demo database
Driver = $driver
Database = $2
; Rows are stepped through as they are fetched; without StepAPI the driver reads a whole result into memory
; before it hands out the first row, which a report over a million articles would wait for.
StepAPI = 1
; A missing database file is an error, not a new empty database.
NoCreat = 1
; Lock wait in milliseconds, for writers of several processes into the same file.
Timeout = 20000

INI
}

data_source STOCK "$dir/stock.db" >"$dir/odbc.ini.new"
mv "$dir/odbc.ini.new" "$dir/odbc.ini"

# The drivers are named by their paths, so the driver manager needs no registration of its own. Pointing
# ODBCSYSINI at this empty one keeps the system's out: Debian registers the PostgreSQL driver with its
# communication log on, which writes a file into /tmp for every process that connects.
mkdir -p "$dir/odbcsys"
echo "; The drivers are referenced by path in ../odbc.ini." >"$dir/odbcsys/odbcinst.ini"
echo "ODBCINI=$dir/odbc.ini ODBCSYSINI=$dir/odbcsys"
