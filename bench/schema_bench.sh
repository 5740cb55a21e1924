#!/usr/bin/env bash
# Schema reading: `kelvara-wizard --schema DB` (reader process included)
# against `mdb-schema DB access`, run alternately; median times, their ratio,
# and peak memory. Goals: at most 1.5x on bigschema.mdb, under 150 MiB.
#   bench/schema_bench.sh [ROUNDS]      (default 10 rounds each)
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-10}
source bench/common.sh
needs mdb-schema mdbtools
needs /usr/bin/time time
[ -x "$reader" ] || { echo "no $reader: run ./setup.sh build first" >&2; exit 1; }

printf '%-16s %-16s %-16s %-7s %s\n' database kelvara-wizard mdb-schema ratio goal
for db in bigschema.mdb nwind.mdb; do
    file=$data/$db
    [ -f "$file" ] || { echo "$db: not found in $data" >&2; continue; }
    "$wizard" --schema "$file" >/dev/null # warm the page cache
    ours=() theirs=()
    for ((i = 0; i < rounds; i++)); do
        ours+=("$(seconds "$wizard" --schema "$file")")
        theirs+=("$(seconds mdb-schema "$file" access)")
    done
    a=$(printf '%s\n' "${ours[@]}" | median)
    b=$(printf '%s\n' "${theirs[@]}" | median)
    goal="(start-up dominated)"
    [ "$db" = bigschema.mdb ] && goal="<= 1.50"
    printf '%-16s %-16s %-16s %-7s %s\n' "$db" "$a s" "$b s" "$(ratio "$a" "$b")" "$goal"
done

file=$data/bigschema.mdb
if [ -f "$file" ]; then
    # /usr/bin/time reports the larger of the program and its reader process.
    whole=$(peak_kib "$wizard" --schema "$file")
    alone=$(peak_kib "$reader" "$file")
    peer=$(peak_kib mdb-schema "$file" access)
    printf 'peak memory on bigschema.mdb: kelvara-wizard %d MiB (its reader process alone %d MiB), mdb-schema %d MiB; goal < 150 MiB\n' \
        $((whole / 1024)) $((alone / 1024)) $((peer / 1024))
fi
