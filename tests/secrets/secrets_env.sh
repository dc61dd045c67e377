#!/usr/bin/env bash
# The driver registration the password tests run under, in a folder of their own that ODBCSYSINI names:
#   odbcinst.ini  the PostgreSQL driver registered as Debian registers it, with its communication log on
#                 (CommLog=1), its logs kept in LOGS instead of /tmp;
#   odbc.ini      STOCK_PG_LOGGED, the PostgreSQL test server's database as a data source that names the driver
#                 by that registration and turns both of its logs on (CommLog=1, Debug=1), as the driver's setup
#                 writes them; STOCK_PG_CLOSED, the same server on a port no server listens on (port 1).
#   odbcsys_debug/  the same, but the registration turns the driver's debug log on (Debug=1) and its
#                 communication log off, the logs kept in LOGS_DEBUG.
#
#   secrets_env.sh start|stop TESTDATA
#
# The login is the test server's (the STOCK_PG section of TESTDATA/odbc.ini). Where that server could not be
# had, the reason is left beside the odbc.ini as for the other data sources, and their tests skip with it.
set -euo pipefail
if [[ $# -ne 2 || ! "$1" =~ ^(start|stop)$ ]]; then
  echo "usage: $0 start|stop TESTDATA" >&2
  exit 2
fi
umask 077  # the data sources hold the test server's password
testdata=$(cd "$2" && pwd)
dir=$testdata/secrets
rm -rf "$dir"
rm -f "$testdata/STOCK_PG_LOGGED.unavailable" "$testdata/STOCK_PG_CLOSED.unavailable"
[[ $1 == start ]] || exit 0

mkdir -p "$dir/odbcsys" "$dir/logs"
unavailable() {
  for name in STOCK_PG_LOGGED STOCK_PG_CLOSED; do printf '%s\n' "$1" >"$testdata/$name.unavailable"; done
  exit 0
}
if [[ -f "$testdata/STOCK_PG.unavailable" ]]; then unavailable "$(cat "$testdata/STOCK_PG.unavailable")"; fi
# One value of the STOCK_PG section.
value() {
  awk -v key="$1" '/^\[/ { in_section = ($0 == "[STOCK_PG]") }
    in_section && tolower($1) == tolower(key) { sub(/^[^=]*=[ \t]*/, ""); print; exit }' "$testdata/odbc.ini"
}
driver=$(value Driver)
[[ -n "$driver" ]] || unavailable "the odbc.ini of the test data does not register STOCK_PG"

cat >"$dir/odbcsys/odbcinst.ini" <<INI
[PostgreSQL Unicode]
Description = PostgreSQL ODBC driver (Unicode version), registered as Debian registers it
Driver = $driver
Debug = 0
CommLog = 1
Logdir = $dir/logs
INI
section() {  # name, port
  cat <<INI
[$1]
Driver = PostgreSQL Unicode
Servername = $(value Servername)
Port = $2
Database = $(value Database)
CommLog = 1
Debug = 1

INI
}
{
  section STOCK_PG_LOGGED "$(value Port)"
  section STOCK_PG_CLOSED 1
} >"$dir/odbcsys/odbc.ini"

# The same with the driver's debug log on in its registration, which no connection can turn off.
mkdir -p "$dir/odbcsys_debug" "$dir/logs_debug"
sed -e 's/^Debug = 0$/Debug = 1/' -e 's/^CommLog = 1$/CommLog = 0/' -e "s|^Logdir = .*|Logdir = $dir/logs_debug|" \
  "$dir/odbcsys/odbcinst.ini" >"$dir/odbcsys_debug/odbcinst.ini"
cp "$dir/odbcsys/odbc.ini" "$dir/odbcsys_debug/odbc.ini"
