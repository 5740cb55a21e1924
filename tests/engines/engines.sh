#!/usr/bin/env bash
# The PostgreSQL and MariaDB servers the test suite loads its SQL into, one
# pair for one ctest run:
#   engines.sh start FOLDER   makes both servers' data in a new folder, starts
#                             them on Unix sockets there (no TCP) and writes
#                             FOLDER/connection.txt
#   engines.sh stop FOLDER    stops them and removes their folder
# ctest runs these as the "engines" fixture (engines_start, engines_stop).
#
# When the suite runs as root the servers run as the unprivileged user
# kelvara-test (made here if missing; else nobody), since PostgreSQL refuses
# root. They never read the system's configuration, sockets or ports, so a
# packaged service, running or not, is no concern of theirs.
#
# A server whose programs are missing or that doesn't start is written down
# as unavailable and its tests skip, except when CI or KELVARA_TESTDATA is
# set: then this fails and the run with it.
set -uo pipefail

# Nothing of the caller's client settings may redirect the servers' tools.
unset PGHOST PGHOSTADDR PGPORT PGUSER PGDATABASE PGPASSWORD PGPASSFILE PGSERVICE PGSERVICEFILE \
      PGOPTIONS PGSSLMODE PGDATA MYSQL_HOST MYSQL_TCP_PORT MYSQL_UNIX_PORT MYSQL_PWD

readonly start_limit=30      # seconds a server may take to accept connections
readonly stop_limit=20
readonly trusted_user=kelvara
readonly password_user=kw_password
readonly pg_port=5432        # names the socket file; there is no TCP listener

required=0
[ -n "${CI:-}${KELVARA_TESTDATA:-}" ] && required=1

die() { echo "engines.sh: $*" >&2; exit 1; }

# The tools run as the server user, or as ourselves when we aren't root.
as_server() {
    if [ -n "$server_user" ]; then runuser -u "$server_user" -- "$@"; else "$@"; fi
}

pick_server_user() {
    server_user=""
    [ "$(id -u)" -eq 0 ] || return 0
    if ! getent passwd kelvara-test >/dev/null; then
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin kelvara-test \
            >/dev/null 2>&1 || true
    fi
    if getent passwd kelvara-test >/dev/null; then server_user=kelvara-test; else server_user=nobody; fi
}

# The servers' folder: beside the connection file when the server user can
# reach it and its socket paths stay within the kernel's 107 bytes, else a
# new folder under /tmp.
make_data_root() {
    local folder=$1 candidate="$1/run"
    mkdir -p "$candidate" || die "can't make $candidate"
    [ -n "$server_user" ] && chown "$server_user" "$candidate"
    if (( ${#candidate} + 24 > 107 )) || ! as_server test -w "$candidate" 2>/dev/null; then
        rmdir "$candidate"
        candidate=$(mktemp -d /tmp/kw-engines.XXXXXX) || die "can't make a folder under /tmp"
        [ -n "$server_user" ] && chown "$server_user" "$candidate"
    fi
    chmod 700 "$candidate"
    data_root=$candidate
}

random_password() { od -An -N12 -tx1 /dev/urandom | tr -d ' \n'; }

log_tail() { [ -f "$1" ] && { echo "--- last lines of $1:"; tail -n 25 "$1"; } >&2; }

# ---------------------------------------------------------------- PostgreSQL

pg_bin() {
    local dir
    dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [ -n "$dir" ] && [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ] && echo "$dir"
}

start_postgresql() {
    local bin dir=$data_root/pg log=$data_root/pg/server.log
    bin=$(pg_bin) || { echo "unavailable: no PostgreSQL server programs under /usr/lib/postgresql (package postgresql)"; return 1; }
    as_server mkdir -p "$dir/data" || { echo "unavailable: can't make $dir"; return 1; }
    if ! as_server "$bin/initdb" -D "$dir/data" -U "$trusted_user" --auth=trust --no-sync -E UTF8 \
            --locale=C.UTF-8 >"$dir/initdb.log" 2>&1; then
        log_tail "$dir/initdb.log"
        echo "unavailable: initdb failed (log: $dir/initdb.log)"; return 1
    fi
    cat >>"$dir/data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$dir'
port = $pg_port
fsync = off
synchronous_commit = off
full_page_writes = off
shared_buffers = 32MB
max_connections = 80
dynamic_shared_memory_type = mmap
EOF
    # The password user must give its password; everybody else is trusted.
    printf 'local all %s scram-sha-256\nlocal all all trust\n' "$password_user" >"$dir/data/pg_hba.conf"
    if ! as_server "$bin/pg_ctl" -D "$dir/data" -l "$log" -w -t "$start_limit" start >/dev/null 2>&1; then
        log_tail "$log"
        echo "unavailable: the PostgreSQL server did not start within ${start_limit}s (log: $log)"; return 1
    fi
    local password
    password=$(random_password)
    # The password goes through standard input, never onto a command line.
    if ! "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$pg_port" -U "$trusted_user" -d postgres \
            >"$dir/setup.log" 2>&1 <<<"CREATE ROLE $password_user LOGIN SUPERUSER PASSWORD '$password';"; then
        log_tail "$dir/setup.log"
        echo "unavailable: the PostgreSQL server started but its users could not be made"; return 1
    fi
    printf 'postgresql.status=ready\npostgresql.host=%s\npostgresql.port=%s\npostgresql.user=%s\n' \
        "$dir" "$pg_port" "$trusted_user"
    printf 'postgresql.password_user=%s\npostgresql.password=%s\npostgresql.database=postgres\n' \
        "$password_user" "$password"
    printf 'postgresql.psql=%s\n' "$bin/psql"
}

stop_postgresql() {
    local dir=$1/pg bin pid
    [ -f "$dir/data/postmaster.pid" ] || return 0
    pid=$(head -n 1 "$dir/data/postmaster.pid")
    bin=$(pg_bin)
    if [ -n "$bin" ] && as_server "$bin/pg_ctl" -D "$dir/data" -m fast -w -t "$stop_limit" stop >/dev/null 2>&1; then
        return 0
    fi
    [[ "$pid" =~ ^[0-9]+$ ]] && kill -KILL "$pid" 2>/dev/null
    return 0
}

# ------------------------------------------------------------------- MariaDB

mariadb_server_program() {
    local p
    for p in /usr/sbin/mariadbd /usr/sbin/mysqld; do [ -x "$p" ] && { echo "$p"; return 0; }; done
    return 1
}

start_mariadb() {
    local server dir=$data_root/my log=$data_root/my/server.log
    server=$(mariadb_server_program) && command -v mariadb-install-db >/dev/null && command -v mariadb >/dev/null ||
        { echo "unavailable: no MariaDB server programs (package mariadb-server)"; return 1; }
    as_server mkdir -p "$dir" || { echo "unavailable: can't make $dir"; return 1; }
    local -a user_option=()
    [ -n "$server_user" ] && user_option=(--user="$server_user")
    local -a tuning=(--innodb-buffer-pool-size=32M --innodb-log-file-size=16M
                     --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 --skip-log-bin)
    if ! as_server mariadb-install-db --no-defaults --datadir="$dir/data" "${user_option[@]}" \
            --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
            "${tuning[@]}" >"$dir/install.log" 2>&1; then
        log_tail "$dir/install.log"
        echo "unavailable: mariadb-install-db failed (log: $dir/install.log)"; return 1
    fi
    local socket=$dir/mariadbd.sock
    # Its temporary tables (information_schema queries make them on disk) in
    # a folder of its own, not in the /tmp that every other run shares.
    as_server mkdir -p "$dir/tmp" || { echo "unavailable: can't make $dir/tmp"; return 1; }
    # Detached, and with none of ctest's pipes, which it would otherwise wait for.
    as_server setsid "$server" --no-defaults --datadir="$dir/data" --socket="$socket" --skip-networking \
        --tmpdir="$dir/tmp" \
        --pid-file="$dir/mariadbd.pid" --log-error="$log" --skip-name-resolve \
        --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
        --max-connections=120 "${tuning[@]}" </dev/null >/dev/null 2>&1 &
    local waited=0
    until mariadb-admin --no-defaults --socket="$socket" -u root ping >/dev/null 2>&1; do
        if (( waited >= start_limit * 10 )); then
            log_tail "$log"
            echo "unavailable: the MariaDB server did not start within ${start_limit}s (log: $log)"; return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    local password
    password=$(random_password)
    # Only the two users the tests log in as (and root, for this script).
    if ! mariadb --no-defaults --socket="$socket" -u root >"$dir/setup.log" 2>&1 <<EOF; then
DROP USER IF EXISTS ''@'localhost';
DROP USER IF EXISTS ''@'$(uname -n)';
CREATE USER '$trusted_user'@'localhost';
GRANT ALL PRIVILEGES ON *.* TO '$trusted_user'@'localhost' WITH GRANT OPTION;
CREATE USER '$password_user'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO '$password_user'@'localhost';
FLUSH PRIVILEGES;
EOF
        log_tail "$dir/setup.log"
        echo "unavailable: the MariaDB server started but its users could not be made"; return 1
    fi
    printf 'mariadb.status=ready\nmariadb.socket=%s\nmariadb.user=%s\n' "$socket" "$trusted_user"
    printf 'mariadb.password_user=%s\nmariadb.password=%s\n' "$password_user" "$password"
    printf 'mariadb.client=%s\n' "$(command -v mariadb)"
}

stop_mariadb() {
    local dir=$1/my pid waited=0
    [ -f "$dir/mariadbd.pid" ] || return 0
    pid=$(cat "$dir/mariadbd.pid")
    [[ "$pid" =~ ^[0-9]+$ ]] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    while kill -0 "$pid" 2>/dev/null; do
        if (( waited >= stop_limit * 10 )); then kill -KILL "$pid" 2>/dev/null; break; fi
        sleep 0.1
        waited=$((waited + 1))
    done
    return 0
}

# ---------------------------------------------------------------------------

# The data folder of the servers a connection file describes.
recorded_root() { sed -n 's/^root=//p' "$1" 2>/dev/null | head -n 1; }

stop_all() {
    local folder=$1 root
    root=$(recorded_root "$folder/connection.txt")
    # Only a folder this script makes is ever removed.
    [[ "$root" = /tmp/kw-engines.?????? ]] || root=$folder/run
    pick_server_user
    [ -d "$root" ] || { rm -f "$folder/connection.txt"; return 0; }
    stop_postgresql "$root" &
    stop_mariadb "$root" &
    wait
    rm -f "$folder/connection.txt"
    rm -rf "$root"
}

# One engine's part of the connection file, or its status line saying why not.
engine_part() {
    local name=$1 out=$2 result
    if result=$("start_$name"); then
        echo "$result" >"$out"
    else
        printf '%s.status=%s\n' "$name" "$(echo "$result" | tail -n 1)" >"$out"
    fi
}

start_all() {
    local folder=$1
    mkdir -p "$folder" || die "can't make $folder"
    stop_all "$folder"          # servers left by an interrupted run
    pick_server_user
    make_data_root "$folder"
    trap 'stop_all "$folder"; exit 1' INT TERM
    engine_part postgresql "$data_root/pg.part" &
    engine_part mariadb "$data_root/my.part" &
    wait
    local file=$folder/connection.txt
    { echo "root=$data_root"; echo "required=$required"; cat "$data_root/pg.part" "$data_root/my.part"; } >"$file.new"
    chmod 600 "$file.new"
    mv "$file.new" "$file"
    local unavailable
    unavailable=$(grep -E '^[a-z]+\.status=unavailable' "$file")
    [ -z "$unavailable" ] && { echo "PostgreSQL and MariaDB are running in $data_root"; return 0; }
    echo "$unavailable" >&2
    if (( required )); then
        stop_all "$folder"
        die "a database server could not start, and CI or KELVARA_TESTDATA is set"
    fi
    echo "The tests of an unavailable server are skipped."
}

case "${1:-}" in
    start) [ -n "${2:-}" ] || die "usage: $0 start|stop FOLDER"; start_all "$2" ;;
    stop)  [ -n "${2:-}" ] || die "usage: $0 start|stop FOLDER"; stop_all "$2" ;;
    *) die "usage: $0 start|stop FOLDER" ;;
esac
