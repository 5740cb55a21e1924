#!/usr/bin/env bash
# Schema reading: `kelvara-wizard --schema DB` (reader process included)
# against `mdb-schema DB access`, run alternately; median times, their ratio,
# and peak memory. Goals: at most 1.5x on bigschema.mdb, under 150 MiB.
#   bench/schema_bench.sh [ROUNDS]      (default 10 rounds each)
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-10}
build=${KELVARA_BUILD_DIR:-build}
data=${KELVARA_TESTDATA:-../shared/testdata}
wizard=$build/bin/kelvara-wizard
reader=$build/bin/kelvara-schema-reader
for tool in "$wizard" "$reader"; do
    [ -x "$tool" ] || { echo "missing $tool: run ./setup.sh build first" >&2; exit 1; }
done
command -v mdb-schema >/dev/null || { echo "mdb-schema (package mdbtools) is not installed" >&2; exit 1; }

# Nanoseconds one run of the command takes, output thrown away.
elapsed() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $((end - start))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.4f s", ns / 1e9 }'; }
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

printf '%-16s %-16s %-16s %-7s %s\n' database kelvara-wizard mdb-schema ratio goal
for db in bigschema.mdb nwind.mdb; do
    file=$data/$db
    [ -f "$file" ] || { echo "$db: not found in $data" >&2; continue; }
    "$wizard" --schema "$file" >/dev/null # warm the page cache
    ours=() theirs=()
    for ((i = 0; i < rounds; i++)); do
        ours+=("$(elapsed "$wizard" --schema "$file")")
        theirs+=("$(elapsed mdb-schema "$file" access)")
    done
    a=$(printf '%s\n' "${ours[@]}" | median)
    b=$(printf '%s\n' "${theirs[@]}" | median)
    goal="(start-up dominated)"
    [ "$db" = bigschema.mdb ] && goal="<= 1.50"
    printf '%-16s %-16s %-16s %-7s %s\n' "$db" "$(seconds "$a")" "$(seconds "$b")" \
        "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')" "$goal"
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
