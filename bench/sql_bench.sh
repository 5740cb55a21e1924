#!/usr/bin/env bash
# Time of `kelvara-wizard --sql access DB` against `mdb-schema DB access` (the
# peer that reads with the same library and writes similar DDL), run
# alternately in one run; prints the medians side by side and their ratio
# for bigschema.mdb (goal: at most 1.2) and nwind.mdb.
#   bench/sql_bench.sh [RUNS]     (default 7 runs of each per database)
# Run ./setup.sh build first. KELVARA_BUILD_DIR picks another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-7}
source bench/common.sh
needs mdb-schema mdbtools
databases=(bigschema.mdb nwind.mdb)

printf '%-16s %5s %14s %14s %8s\n' database runs "kelvara (s)" "mdb-schema (s)" ratio
for db in "${databases[@]}"; do
    path="$data/$db"
    [ -f "$path" ] || { echo "skipped $db: not in $data" >&2; continue; }
    # One untimed run of each warms the file cache.
    "$wizard" --sql access "$path" >/dev/null
    mdb-schema "$path" access >/dev/null
    : >"$bench_work/ours"
    : >"$bench_work/peer"
    for ((i = 0; i < runs; i++)); do
        seconds "$wizard" --sql access "$path" >>"$bench_work/ours"
        seconds mdb-schema "$path" access >>"$bench_work/peer"
    done
    ours=$(median <"$bench_work/ours")
    peer=$(median <"$bench_work/peer")
    r=$(ratio "$ours" "$peer")
    printf '%-16s %5d %14.3f %14.3f %8.2f\n' "$db" "$runs" "$ours" "$peer" "$r"
done
echo "goal: ratio at most 1.20 for bigschema.mdb"
