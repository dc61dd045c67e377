#!/usr/bin/env bash
# What the fault tests need beside the demo databases, registered in the same odbc.ini (ODBCINI):
#   STOCK_PG_FAULTS  a PostgreSQL server of their own, which they stop and start again (the shared STOCK_PG
#                    serves the other tests meanwhile);
#   STOCK_EMPTY      an SQLite database without a single table;
#   STOCK_FAULTS     a copy of the SQLite demo database of their own, for the rows they add (others count the
#                    articles of the shared copies);
#   STOCK_PG_NOWHERE a PostgreSQL data source whose port no server listens on (port 1 of loopback).
#
#   faults_env.sh start|stop TESTDATA
#
# SQLITE_ODBC_DRIVER names the SQLite3 ODBC driver library; MAKE_DEMO_DB the demo generator.
set -euo pipefail
if [[ $# -ne 2 || ! "$1" =~ ^(start|stop)$ ]]; then
  echo "usage: $0 start|stop TESTDATA" >&2
  exit 2
fi
command=$1
umask 077  # the odbc.ini we rewrite holds the test servers' passwords
mkdir -p "$2"
testdata=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
export ODBCINI=${ODBCINI:-$testdata/odbc.ini}

DATA_SOURCE=STOCK_PG_FAULTS DEMO_ARTICLES=${DEMO_ARTICLES:-300} \
  bash "$root/scripts/postgres_test_server.sh" "$command" "$testdata/postgres_faults"

exec 9>>"$ODBCINI.lock"
flock 9
if [[ -f "$ODBCINI" ]]; then
  awk '/^\[/ { skip = ($0 == "[STOCK_EMPTY]" || $0 == "[STOCK_FAULTS]" || $0 == "[STOCK_PG_NOWHERE]") }
       !skip { print }' "$ODBCINI" \
    >"$ODBCINI.new.$$"
  chmod 600 "$ODBCINI.new.$$"
  mv "$ODBCINI.new.$$" "$ODBCINI"
fi
rm -f "$testdata/empty.db" "$testdata/faults.db"
if [[ $command == start ]]; then
  : >"$testdata/empty.db"  # a file of no bytes is an SQLite database without tables
  cp "$testdata/stock.db" "$testdata/faults.db"
  cat >>"$ODBCINI" <<INI
[STOCK_EMPTY]
Description = An SQLite database without tables
Driver = ${SQLITE_ODBC_DRIVER:?SQLITE_ODBC_DRIVER is not set}
Database = $testdata/empty.db
NoCreat = 1

[STOCK_FAULTS]
Description = A copy of the SQLite demo database for the fault tests' own rows
Driver = ${SQLITE_ODBC_DRIVER}
Database = $testdata/faults.db
StepAPI = 1
NoCreat = 1
Timeout = 20000

INI
  psqlodbc=$(ls /usr/lib/*/odbc/psqlodbcw.so /usr/lib/odbc/psqlodbcw.so 2>/dev/null | head -n 1 || true)
  if [[ -n "$psqlodbc" ]]; then
    cat >>"$ODBCINI" <<INI
[STOCK_PG_NOWHERE]
Description = A PostgreSQL data source with no server behind it
Driver = $psqlodbc
Servername = 127.0.0.1
Port = 1
Database = stock

INI
  fi
fi
