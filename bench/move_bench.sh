#!/usr/bin/env bash
# Moving bigdata.mdb's 200,000 rows into a new SQLite file:
# `kelvara-wizard --to sqlite:x.db bigdata.mdb` against its peer,
# `mdb-export -I sqlite -D '%Y-%m-%d %H:%M:%S' bigdata.mdb Readings` wrapped in
# BEGIN; ... COMMIT; and piped into `sqlite3 y.db` (which holds the same empty
# table first, made from `kelvara-wizard --sql sqlite`), run alternately.
# Prints the medians side by side with their ratio (goal: at most 0.5) and
# rows per second; then the peak memory of the move (the program and the
# reader process, the larger of the two) on bigdata.mdb and on nwind.mdb,
# which has 50 times fewer rows (goal: below 200 MiB, and no more for more rows).
#   bench/move_bench.sh [RUNS]     (default 5 runs of each)
# Run ./setup.sh build first. KELVARA_BUILD_DIR picks another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
source bench/common.sh
needs mdb-export mdbtools
needs sqlite3 sqlite3
needs_bigdata

ours_once() {
    rm -f "$bench_work/x.db"
    "$wizard" --to "sqlite:$bench_work/x.db" "$path" --quiet
}
peer_once() {
    rm -f "$bench_work/y.db"
    sqlite3 "$bench_work/y.db" <"$bench_work/empty.sql"
    { echo 'BEGIN;'; mdb-export -I sqlite -D '%Y-%m-%d %H:%M:%S' "$path" Readings; echo 'COMMIT;'; } |
        sqlite3 "$bench_work/y.db"
}
# The same empty table for the peer, with none of our indexes (it makes none).
"$wizard" --sql sqlite "$path" | awk '/^CREATE (UNIQUE )?INDEX/ { skip = 1 } !skip { print } /;$/ { skip = 0 }' \
    >"$bench_work/empty.sql"
export -f ours_once peer_once
export wizard path bench_work

time_alternately "$runs" ours_once peer_once
[ "$(sqlite3 "$bench_work/x.db" 'SELECT count(*) FROM Readings')" = "$rows" ] || { echo "our file lacks rows" >&2; exit 1; }
[ "$(sqlite3 "$bench_work/y.db" 'SELECT count(*) FROM Readings')" = "$rows" ] || { echo "the peer's file lacks rows" >&2; exit 1; }

printf '%-28s %5s %10s %12s\n' "bigdata.mdb -> SQLite" runs "time (s)" "rows/s"
printf '%-28s %5d %10.3f %12.0f\n' "kelvara-wizard --to" "$runs" "$ours" "$(awk -v t="$ours" -v n=$rows 'BEGIN { print n / t }')"
printf '%-28s %5d %10.3f %12.0f\n' "mdb-export | sqlite3" "$runs" "$peer" "$(awk -v t="$peer" -v n=$rows 'BEGIN { print n / t }')"
echo "ratio: $(ratio "$ours" "$peer")   (goal: at most 0.5)"

big=$(peak_kib bash -c ours_once)
rm -f "$bench_work/n.db"
small=$(peak_kib "$wizard" --to "sqlite:$bench_work/n.db" "$data/nwind.mdb" --quiet)
echo "peak memory: $((big / 1024)) MiB moving bigdata.mdb (200,000 rows), $((small / 1024)) MiB moving nwind.mdb (4,032 rows)   (goal: below 200 MiB, no growth with the rows)"
