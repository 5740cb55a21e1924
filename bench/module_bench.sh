#!/usr/bin/env bash
# Time of `kelvara-wizard --module OUT.bas DB` against `kelvara-wizard --schema
# DB` (reading the same schema and printing it), run alternately; prints the
# medians side by side with their ratio (goal: at most 1.25 for
# bigschema.mdb) and the peak memory of a --module run (goal: under 200 MiB;
# the largest of the program and its reader process, from /usr/bin/time).
#   bench/module_bench.sh [RUNS]     (default 7 runs of each per database)
# Run ./setup.sh build first. KELVARA_BUILD_DIR picks another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-7}
source bench/common.sh
needs /usr/bin/time time
databases=(bigschema.mdb nwind.mdb)
# The module's options come from a profile of this run's own.
export XDG_CONFIG_HOME="$bench_work/config"

printf '%-16s %5s %12s %12s %8s %14s\n' database runs "module (s)" "schema (s)" ratio "peak (MiB)"
for db in "${databases[@]}"; do
    path="$data/$db"
    [ -f "$path" ] || { echo "skipped $db: not in $data" >&2; continue; }
    out="$bench_work/out.bas"
    # One untimed run of each warms the file cache.
    "$wizard" --module "$out" "$path" --replace >/dev/null
    "$wizard" --schema "$path" >/dev/null
    : >"$bench_work/module"
    : >"$bench_work/schema"
    for ((i = 0; i < runs; i++)); do
        seconds "$wizard" --module "$out" "$path" --replace >>"$bench_work/module"
        seconds "$wizard" --schema "$path" >>"$bench_work/schema"
    done
    module=$(median <"$bench_work/module")
    schema=$(median <"$bench_work/schema")
    r=$(ratio "$module" "$schema")
    peak=$(awk -v k="$(peak_kib "$wizard" --module "$out" "$path" --replace)" 'BEGIN { print k / 1024 }')
    printf '%-16s %5d %12.3f %12.3f %8.2f %14.1f\n' "$db" "$runs" "$module" "$schema" "$r" "$peak"
done
echo "goals: ratio at most 1.25 and peak under 200 MiB for bigschema.mdb"
