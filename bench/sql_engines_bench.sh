#!/usr/bin/env bash
# Time of `kelvara-wizard --sql postgresql DB` against `mdb-schema DB postgres`
# (the peer that reads with the same library and writes PostgreSQL DDL),
# run alternately in one run; prints the medians side by side and their
# ratio for bigschema.mdb (goal: at most 1.0) and nwind.mdb, and the same
# for mysql and sqlite against the peer's mysql and sqlite backends.
#   bench/sql_engines_bench.sh [RUNS]     (default 7 runs of each per database)
# Run ./setup.sh build first. KELVARA_BUILD_DIR picks another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-7}
source bench/common.sh
needs mdb-schema mdbtools
databases=(bigschema.mdb nwind.mdb)
# our dialect, the peer's backend
pairs=("postgresql postgres" "mysql mysql" "sqlite sqlite")

printf '%-16s %-11s %5s %14s %14s %8s\n' database dialect runs "kelvara (s)" "mdb-schema (s)" ratio
for db in "${databases[@]}"; do
    path="$data/$db"
    [ -f "$path" ] || { echo "skipped $db: not in $data" >&2; continue; }
    for pair in "${pairs[@]}"; do
        read -r ours_dialect peer_backend <<<"$pair"
        # One untimed run of each warms the file cache.
        "$wizard" --sql "$ours_dialect" "$path" >/dev/null
        mdb-schema "$path" "$peer_backend" >/dev/null
        : >"$bench_work/ours"
        : >"$bench_work/peer"
        for ((i = 0; i < runs; i++)); do
            seconds "$wizard" --sql "$ours_dialect" "$path" >>"$bench_work/ours"
            seconds mdb-schema "$path" "$peer_backend" >>"$bench_work/peer"
        done
        ours=$(median <"$bench_work/ours")
        peer=$(median <"$bench_work/peer")
        r=$(ratio "$ours" "$peer")
        printf '%-16s %-11s %5d %14.3f %14.3f %8.2f\n' "$db" "$ours_dialect" "$runs" "$ours" "$peer" "$r"
    done
done
echo "goal: ratio at most 1.00 for bigschema.mdb postgresql"
