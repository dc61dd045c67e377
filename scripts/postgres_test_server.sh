#!/usr/bin/env bash
# A private PostgreSQL 15 server for the database tests, on loopback only.
#
#   postgres_test_server.sh start DIR
#   postgres_test_server.sh stop DIR
#   postgres_test_server.sh pause DIR     (tests of a lost server: stops it, keeps cluster and data source)
#   postgres_test_server.sh resume DIR    (starts a paused server again, on the same port)
#
# start makes a fresh cluster in DIR/data, run by the postgres system user when started as root (initdb refuses
# root), listening on 127.0.0.1 on a free port and on a socket in DIR/socket that only its owner can reach. It
# creates a login with a password made up for this run, the database "stock" owned by that login, loads
# demo/schema.sql and the demo generator's rows into it, copies it to "stock_test", which tests may write into
# (as the SQLite demo has stock.db and its copy), and registers both in the odbc.ini that ODBCINI names as the
# data sources STOCK_PG and STOCK_PG_TEST, with the login's user and password. That odbc.ini is made readable
# by its owner only, since it now holds the password; nothing else of ours is given it, and it is never printed.
#
# When PostgreSQL cannot be had (no binaries, no postgres user, a failed start), start registers nothing, writes
# the reason to STOCK_PG.unavailable and STOCK_PG_TEST.unavailable beside the odbc.ini, where the tests'
# data-source table finds it and skips the PostgreSQL rows with that reason, and exits 0, so that the SQLite
# rows still run.
#
# stop ends the server, removes the cluster and the data sources, and keeps DIR/server.log.
#
# Environment: ODBCINI (default DIR/odbc.ini); DATA_SOURCE, the name to register (default STOCK_PG; its copy is
# that name and _TEST); MAKE_DEMO_DB, the generator (default: the newest build/*/demo/make_demo_db of this
# tree); DEMO_ARTICLES, how many articles (default 3000, as the SQLite demo database, so that both databases
# hold the same rows); PG_BIN (default /usr/lib/postgresql/15/bin); PSQLODBC, the driver library (default
# Debian's psqlodbcw.so).
set -euo pipefail

if [[ $# -ne 2 || ! "$1" =~ ^(start|stop|pause|resume)$ ]]; then
  echo "usage: $0 start|stop|pause|resume DIR" >&2
  exit 2
fi
command=$1
# Whatever we write may hold a password (the odbc.ini and its rewrites) or the test data: ours alone.
umask 077
mkdir -p "$2"
dir=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

odbc_ini=${ODBCINI:-$dir/odbc.ini}
data_source=${DATA_SOURCE:-STOCK_PG}
markers=("$(dirname "$odbc_ini")/$data_source.unavailable"
         "$(dirname "$odbc_ini")/${data_source}_TEST.unavailable")
pg_bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
login=dalvemo_test
# The cluster's superuser is the system user that runs it, so that peer authentication on the socket admits it.
if [[ $(id -u) -eq 0 ]]; then superuser=postgres; else superuser=$(id -un); fi
database=stock
data="$dir/data"
socket="$dir/socket"
log="$dir/server.log"

# Nothing from the caller's environment may point our clients at another server or hand them a password.
unset PGHOST PGHOSTADDR PGPORT PGUSER PGPASSWORD PGPASSFILE PGDATABASE PGSERVICE PGSERVICEFILE PGOPTIONS

as_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    (cd "$dir" && runuser -u postgres -- "$@")
  else
    (cd "$dir" && "$@")
  fi
}

# Two servers may be set up or stopped at once, each editing the same odbc.ini: one at a time.
mkdir -p "$(dirname "$odbc_ini")"
exec 9>>"$odbc_ini.lock"

# Removes the data source's section from the odbc.ini, leaving every other section as it is.
unregister() {
  [[ -f "$odbc_ini" ]] || return 0
  flock 9
  awk -v name="[$data_source]" -v copy="[${data_source}_TEST]" '
    /^\[/ { skip = ($0 == name || $0 == copy) }
    !skip { print }
  ' "$odbc_ini" >"$odbc_ini.new.$$"
  chmod 600 "$odbc_ini.new.$$"
  mv "$odbc_ini.new.$$" "$odbc_ini"
  flock -u 9
}

start_server() {  # port
  as_owner "$pg_bin/pg_ctl" -D "$data" -l "$log" -o "-p $1" -w -t 60 start >/dev/null 2>&1
}

stop_server() {
  if [[ -f "$data/postmaster.pid" ]]; then
    as_owner "$pg_bin/pg_ctl" -D "$data" -m fast -w -t 60 stop >/dev/null 2>&1 || true
  fi
}

unavailable() {
  echo "PostgreSQL test server not started: $1" >&2
  for marker in "${markers[@]}"; do
    printf 'PostgreSQL test server not started: %s\n' "$1" >"$marker"
  done
  stop_server
  exit 0
}

case $command in
  stop)
    stop_server
    unregister
    rm -rf "$data" "$socket" "$dir/csv" "$dir/load.sql" "$dir/port"
    exit 0
    ;;
  pause)
    stop_server
    exit 0
    ;;
  resume)
    [[ -f "$dir/port" ]] || { echo "$0: no server was started in $dir" >&2; exit 1; }
    if as_owner "$pg_bin/pg_ctl" -D "$data" status >/dev/null 2>&1; then
      exit 0
    fi
    start_server "$(cat "$dir/port")" || { echo "$0: the server did not start again (see $log)" >&2; exit 1; }
    exit 0
    ;;
esac

# ---- start ----

rm -f "${markers[@]}"
unregister
stop_server  # a server that an interrupted run left behind
rm -rf "$data" "$socket" "$dir/csv" "$dir/load.sql" "$dir/port"
rm -f "$log"

for tool in initdb pg_ctl psql; do
  [[ -x "$pg_bin/$tool" ]] || unavailable "$pg_bin/$tool is missing (Debian package postgresql-15)"
done
if [[ $(id -u) -eq 0 ]] && ! id postgres >/dev/null 2>&1; then
  unavailable "running as root and there is no postgres system user to run the server as"
fi
driver=${PSQLODBC:-}
if [[ -z "$driver" ]]; then
  driver=$(ls /usr/lib/*/odbc/psqlodbcw.so /usr/lib/odbc/psqlodbcw.so 2>/dev/null | head -n 1 || true)
fi
[[ -n "$driver" && -f "$driver" ]] ||
  unavailable "the PostgreSQL ODBC driver psqlodbcw.so is missing (Debian package odbc-postgresql)"
generator=${MAKE_DEMO_DB:-}
if [[ -z "$generator" ]]; then
  generator=$(ls -t "$root"/build/*/demo/make_demo_db 2>/dev/null | head -n 1 || true)
fi
[[ -n "$generator" && -x "$generator" ]] ||
  unavailable "make_demo_db not found; build the project or set MAKE_DEMO_DB"

# The demo rows, as the SQLite demo database has them (same generator, same seed).
"$generator" --csv "$dir/csv" --articles "${DEMO_ARTICLES:-3000}" >/dev/null ||
  unavailable "make_demo_db --csv failed"

mkdir -p "$socket"
chmod 700 "$socket"
if [[ $(id -u) -eq 0 ]]; then
  chown postgres: "$dir"
  chown -R postgres: "$socket" "$dir/csv"
fi
as_owner test -r "$root/demo/schema.sql" ||
  unavailable "the server's user cannot read $root/demo/schema.sql (a folder on the way is closed to it)"

# The server's own superuser reaches it only through the owner-only socket (peer authentication); the test
# login only over loopback TCP, with its password. A throwaway cluster: no fsync.
as_owner "$pg_bin/initdb" -D "$data" -U "$superuser" --encoding=UTF8 --locale=C.UTF-8 --no-sync \
  --auth-local=peer --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 ||
  unavailable "initdb failed (see $dir/initdb.log)"
cat >"$data/pg_hba.conf" <<HBA
local all $superuser peer
host $database,${database}_test $login 127.0.0.1/32 scram-sha-256
HBA
cat >>"$data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$socket'
password_encryption = scram-sha-256
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
[[ $(id -u) -ne 0 ]] || chown postgres: "$data/pg_hba.conf" "$data/postgresql.conf"

# A free port: a random one that nothing listens on; if another process takes it first, the start fails and
# the next one is tried.
port=""
for _ in $(seq 1 20); do
  candidate=$((20000 + RANDOM % 30000))
  if ss -Hltn "sport = :$candidate" 2>/dev/null | grep -q .; then
    continue
  fi
  if start_server "$candidate"; then
    port=$candidate
    break
  fi
  grep -q "could not bind\|Address already in use" "$log" 2>/dev/null || break
done
[[ -n "$port" ]] || unavailable "the server did not start (see $log)"
echo "$port" >"$dir/port"

psql_superuser() {
  as_owner "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$socket" -p "$port" -U "$superuser" "$@"
}

# The password is made up here and goes only into the server (through psql's standard input, never its
# arguments, with the statement kept out of the server log even if it fails) and into the owner-only odbc.ini.
password=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
printf "SET log_statement = 'none';\nSET log_min_error_statement = 'panic';\n%s\n" \
  "CREATE ROLE $login LOGIN PASSWORD '$password';" | psql_superuser -d postgres >/dev/null 2>&1 ||
  unavailable "the test login could not be created"
psql_superuser -d postgres -c "CREATE DATABASE $database OWNER $login TEMPLATE template0 ENCODING 'UTF8'" \
  >/dev/null 2>>"$log" || unavailable "the database could not be created (see $log)"

# Tables in the order the schema creates them, so that every referenced row is there first. The objects belong
# to the test login, so tests may write into them.
{
  echo "SET ROLE $login;"
  echo "\\i '$root/demo/schema.sql'"
  grep -o -i '^CREATE TABLE [A-Za-z_0-9]*' "$root/demo/schema.sql" | awk '{ print $3 }' | while read -r table; do
    file="$dir/csv/$table.csv"
    [[ -f "$file" ]] || continue
    echo "\\copy $table ($(head -n 1 "$file")) FROM '$file' WITH (FORMAT csv, HEADER true)"
  done
  echo "RESET ROLE;"
  echo "ANALYZE;"
} >"$dir/load.sql"
[[ $(id -u) -ne 0 ]] || chown postgres: "$dir/load.sql"
psql_superuser -d "$database" -1 -f "$dir/load.sql" >/dev/null 2>>"$log" ||
  unavailable "the demo schema or its rows did not load (see $log)"
psql_superuser -d postgres -c "CREATE DATABASE ${database}_test OWNER $login TEMPLATE $database" \
  >/dev/null 2>>"$log" || unavailable "the writable copy of the database could not be made (see $log)"

flock 9
touch "$odbc_ini"
chmod 600 "$odbc_ini"
section() {  # name, database, description
  cat <<INI
[$1]
Description = $3
Driver = $driver
Servername = 127.0.0.1
Port = $port
Database = $2
Username = $login
Password = $password
; Without a cursor the driver reads a whole result into memory before it hands out the first row, which a
; report over every article would wait for; with one it fetches the rows in blocks of Fetch as they are read.
UseDeclareFetch = 1
Fetch = 1000

INI
}
{
  section "$data_source" "$database" "Stock module demo database on the PostgreSQL test server"
  section "${data_source}_TEST" "${database}_test" "A copy of it that tests may write into"
} >>"$odbc_ini"
flock -u 9
echo "$data_source, ${data_source}_TEST: PostgreSQL on 127.0.0.1:$port, databases $database and" \
  "${database}_test, login $login"
