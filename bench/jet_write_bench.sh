#!/usr/bin/env bash
# Writing a new Jet 4 file: `kelvara-wizard --to mdb:x.mdb bigdata.mdb`
# against `kelvara-wizard --to sqlite:x.db bigdata.mdb` (the same read of
# 200,000 rows, the same move; only the target differs), run alternately.
# Prints the medians side by side with their ratio (goal: at most 1.0, no
# slower than SQLite), rows per second, the files' sizes; then the peak
# memory of both (the program and the reader process, the larger of the two)
# on bigdata.mdb and of the Jet 4 write on nwind.mdb, which has 50 times
# fewer rows (goal: no growth with the rows); then the structure alone of
# bigschema.mdb (2000 tables, --no-rows) both ways.
#   bench/jet_write_bench.sh [RUNS]     (default 5 runs of each)
# Run ./setup.sh build first. KELVARA_BUILD_DIR picks another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
source bench/common.sh
needs_bigdata

jet_once() { "$wizard" --to "mdb:$bench_work/x.mdb" --replace "$@" --quiet; }
sqlite_once() { "$wizard" --to "sqlite:$bench_work/x.db" --replace "$@" --quiet; }
export -f jet_once sqlite_once
export wizard bench_work

compare() { # LABEL ARGS...: both targets, alternately, RUNS times each
    local label=$1
    shift
    compared=("$@")
    jet_compared() { jet_once "${compared[@]}"; }
    sqlite_compared() { sqlite_once "${compared[@]}"; }
    time_alternately "$runs" jet_compared sqlite_compared
    jet=$ours
    sqlite=$peer
    printf '%-34s %5s %10s %12s\n' "$label" runs "time (s)" "size (KiB)"
    printf '%-34s %5d %10.3f %12d\n' "--to mdb:" "$runs" "$jet" "$(($(stat -c %s "$bench_work/x.mdb") / 1024))"
    printf '%-34s %5d %10.3f %12d\n' "--to sqlite:" "$runs" "$sqlite" "$(($(stat -c %s "$bench_work/x.db") / 1024))"
    echo "ratio: $(ratio "$jet" "$sqlite")   (goal: at most 1.0)"
}

compare "bigdata.mdb (200,000 rows)" "$path"
mdb_rows=$(mdb-json "$bench_work/x.mdb" Readings | wc -l)
[ "$mdb_rows" = "$rows" ] || { echo "mdbtools reads $mdb_rows rows of the written file, not $rows" >&2; exit 1; }
echo "rows/s written to Jet 4: $(awk -v t="$jet" -v n=$rows 'BEGIN { printf "%.0f", n / t }'); mdbtools reads all $rows back"

jet_peak=$(peak_kib bash -c 'jet_once "$@"' _ "$path")
sqlite_peak=$(peak_kib bash -c 'sqlite_once "$@"' _ "$path")
small=$(peak_kib bash -c 'jet_once "$@"' _ "$data/nwind.mdb")
echo "peak memory: $((jet_peak / 1024)) MiB writing bigdata.mdb to Jet 4 ($((sqlite_peak / 1024)) MiB to SQLite), $((small / 1024)) MiB writing nwind.mdb   (goal: no growth with the rows)"

if [ -f "$data/bigschema.mdb" ]; then
    echo
    compare "bigschema.mdb --no-rows (2000 tables)" "$data/bigschema.mdb" --no-rows
fi
