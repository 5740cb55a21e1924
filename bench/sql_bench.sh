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
data=${KELVARA_TESTDATA:-../shared/testdata}
[[ "$data" = /* ]] || data="$PWD/$data"
wizard=${KELVARA_BUILD_DIR:-build}/bin/kelvara-wizard
databases=(bigschema.mdb nwind.mdb)

[ -x "$wizard" ] || { echo "no $wizard: run ./setup.sh build first" >&2; exit 1; }
command -v mdb-schema >/dev/null || { echo "mdb-schema is not installed (package mdbtools)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall-clock seconds of one command, its output thrown away; fails when the
# command fails.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/stderr" || { echo "failed: $* ($(head -c 300 "$work/stderr"))" >&2; return 1; }
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%-16s %5s %14s %14s %8s\n' database runs "kelvara (s)" "mdb-schema (s)" ratio
for db in "${databases[@]}"; do
    path="$data/$db"
    [ -f "$path" ] || { echo "skipped $db: not in $data" >&2; continue; }
    # One untimed run of each warms the file cache.
    "$wizard" --sql access "$path" >/dev/null
    mdb-schema "$path" access >/dev/null
    : >"$work/ours"
    : >"$work/peer"
    for ((i = 0; i < runs; i++)); do
        seconds "$wizard" --sql access "$path" >>"$work/ours"
        seconds mdb-schema "$path" access >>"$work/peer"
    done
    ours=$(median <"$work/ours")
    peer=$(median <"$work/peer")
    ratio=$(echo "$ours / $peer" | bc -l)
    printf '%-16s %5d %14.3f %14.3f %8.2f\n' "$db" "$runs" "$ours" "$peer" "$ratio"
done
echo "goal: ratio at most 1.20 for bigschema.mdb"
