#!/usr/bin/env bash
# Moving bigdata.mdb's 200,000 rows into PostgreSQL:
# `kelvara-wizard --to postgresql://... bigdata.mdb` (structure, rows by COPY,
# indexes, constraints, identity position, one transaction) against its peer,
# the table made by `mdb-schema bigdata.mdb postgres` and the rows of
# `mdb-export -B -I postgres -D '%Y-%m-%d %H:%M:%S' bigdata.mdb Readings`
# wrapped in BEGIN; ... COMMIT; through `psql`, run alternately, each into a
# fresh database of a throwaway server (started as the tests start theirs,
# tests/engines/engines.sh, and stopped at the end).
# Prints the medians side by side with rows per second and their ratio (goal:
# at most 0.3); then the peak memory of the move on bigdata.mdb and on
# nwind.mdb, which has 50 times fewer rows (goal: below 200 MiB, and no more
# for more rows).
#   bench/move_postgres_bench.sh [RUNS]     (default 5 runs of each)
# Run ./setup.sh build first. KELVARA_BUILD_DIR picks another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
source bench/common.sh
needs mdb-export mdbtools
needs psql postgresql
needs_bigdata

servers=$bench_work/engines
trap 'bash tests/engines/engines.sh stop "$servers" >/dev/null 2>&1; rm -rf "$bench_work"' EXIT
bash tests/engines/engines.sh start "$servers" >/dev/null
connection=$servers/connection.txt
grep -q '^postgresql.status=ready' "$connection" || { echo "the PostgreSQL server did not start: $(grep '^postgresql.status' "$connection")" >&2; exit 1; }
host=$(sed -n 's/^postgresql.host=//p' "$connection")
port=$(sed -n 's/^postgresql.port=//p' "$connection")
user=$(sed -n 's/^postgresql.user=//p' "$connection")
psql_program=$(sed -n 's/^postgresql.psql=//p' "$connection")

# run_psql DATABASE [OPTION...]: the throwaway server's client, stopping at the first error.
run_psql() { local database=$1; shift; "$psql_program" -X -q -v ON_ERROR_STOP=1 -h "$host" -p "$port" -U "$user" -d "$database" "$@"; }
fresh_database() { echo "DROP DATABASE IF EXISTS $1; CREATE DATABASE $1;" | run_psql postgres >/dev/null 2>&1; }
uri() { echo "postgresql:///$1?host=$host&port=$port&user=$user"; }

ours_once() { "$wizard" --to "$(uri ours)" "$path" --quiet; }
peer_once() {
    mdb-schema "$path" postgres 2>/dev/null | run_psql peer >/dev/null
    { echo 'BEGIN;'; mdb-export -B -I postgres -D '%Y-%m-%d %H:%M:%S' "$path" Readings; echo 'COMMIT;'; } | run_psql peer
}
export -f ours_once peer_once run_psql uri
export wizard path host port user psql_program

time_alternately "$runs" ours_once peer_once fresh_database
count() { echo "SELECT count(*) FROM $2" | run_psql "$1" -tA; }
[ "$(count ours '"Readings"')" = "$rows" ] || { echo "our database lacks rows" >&2; exit 1; }
[ "$(count peer readings)" = "$rows" ] || { echo "the peer's database lacks rows" >&2; exit 1; }

printf '%-30s %5s %10s %12s\n' "bigdata.mdb -> PostgreSQL" runs "time (s)" "rows/s"
printf '%-30s %5d %10.3f %12.0f\n' "kelvara-wizard --to" "$runs" "$ours" "$(awk -v t="$ours" -v n=$rows 'BEGIN { print n / t }')"
printf '%-30s %5d %10.3f %12.0f\n' "mdb-export -I postgres | psql" "$runs" "$peer" "$(awk -v t="$peer" -v n=$rows 'BEGIN { print n / t }')"
echo "ratio: $(ratio "$ours" "$peer")   (goal: at most 0.3)"

fresh_database ours
big=$(peak_kib bash -c ours_once)
fresh_database small
small=$(peak_kib "$wizard" --to "$(uri small)" "$data/nwind.mdb" --quiet)
echo "peak memory: $((big / 1024)) MiB moving bigdata.mdb (200,000 rows), $((small / 1024)) MiB moving nwind.mdb (4,032 rows)   (goal: below 200 MiB, no growth with the rows)"
