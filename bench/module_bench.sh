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
data=${KELVARA_TESTDATA:-../shared/testdata}
[[ "$data" = /* ]] || data="$PWD/$data"
wizard=${KELVARA_BUILD_DIR:-build}/bin/kelvara-wizard
databases=(bigschema.mdb nwind.mdb)

[ -x "$wizard" ] || { echo "no $wizard: run ./setup.sh build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed (package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The module's options come from a profile of this run's own.
export XDG_CONFIG_HOME="$work/config"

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

printf '%-16s %5s %12s %12s %8s %14s\n' database runs "module (s)" "schema (s)" ratio "peak (MiB)"
for db in "${databases[@]}"; do
    path="$data/$db"
    [ -f "$path" ] || { echo "skipped $db: not in $data" >&2; continue; }
    out="$work/out.bas"
    # One untimed run of each warms the file cache.
    "$wizard" --module "$out" "$path" >/dev/null
    "$wizard" --schema "$path" >/dev/null
    : >"$work/module"
    : >"$work/schema"
    for ((i = 0; i < runs; i++)); do
        seconds "$wizard" --module "$out" "$path" >>"$work/module"
        seconds "$wizard" --schema "$path" >>"$work/schema"
    done
    module=$(median <"$work/module")
    schema=$(median <"$work/schema")
    ratio=$(echo "$module / $schema" | bc -l)
    peak_kib=$(/usr/bin/time -f '%M' "$wizard" --module "$out" "$path" 2>&1 >/dev/null | tail -n 1)
    peak=$(echo "$peak_kib / 1024" | bc -l)
    printf '%-16s %5d %12.3f %12.3f %8.2f %14.1f\n' "$db" "$runs" "$module" "$schema" "$ratio" "$peak"
done
echo "goals: ratio at most 1.25 and peak under 200 MiB for bigschema.mdb"
