#!/usr/bin/env bash
# Time of `kelvara-wizard --sql DIALECT DB` against `mdb-schema DB BACKEND`
# (the peer that reads with the same library and writes similar DDL) for
# access, postgresql, mysql and sqlite against the peer's access, postgres,
# mysql and sqlite backends, run alternately in one run; prints the medians
# side by side and their ratio for bigschema.mdb and nwind.mdb. Goals on
# bigschema.mdb: at most 1.2 for access, at most 1.0 for postgresql.
#   bench/sql_bench.sh [RUNS]     (default 7 runs of each per database and dialect)
# Run ./setup.sh build first. KELVARA_BUILD_DIR picks another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-7}
source bench/common.sh
needs mdb-schema mdbtools
databases=(bigschema.mdb nwind.mdb)
# our dialect, the peer's backend
pairs=("access access" "postgresql postgres" "mysql mysql" "sqlite sqlite")
ours_once() { "$wizard" --sql "$ours_dialect" "$path"; }
peer_once() { mdb-schema "$path" "$peer_backend"; }

printf '%-16s %-11s %5s %14s %14s %8s\n' database dialect runs "kelvara (s)" "mdb-schema (s)" ratio
for db in "${databases[@]}"; do
    path="$data/$db"
    [ -f "$path" ] || { echo "skipped $db: not in $data" >&2; continue; }
    for pair in "${pairs[@]}"; do
        read -r ours_dialect peer_backend <<<"$pair"
        time_alternately "$runs" ours_once peer_once
        r=$(ratio "$ours" "$peer")
        printf '%-16s %-11s %5d %14.3f %14.3f %8.2f\n' "$db" "$ours_dialect" "$runs" "$ours" "$peer" "$r"
    done
done
echo "goal: ratio at most 1.20 for bigschema.mdb access, at most 1.00 for bigschema.mdb postgresql"
