#!/usr/bin/env bash
# Every schema form of the command line against the peer tool, side by side:
# `kelvara-wizard --schema DB`, `--sql access DB` and `--module OUT DB`, each
# run in pairs alternating with `mdb-schema DB access` (the peer that reads
# with the same library and writes similar DDL), on bigschema.mdb (2000
# tables), nwind.mdb and manytables.mdb (Northwind-sized files: 3.0 and
# 2.6 MB). Prints per form the medians, the spread of each (the fastest and
# the slowest run), the ratio of the medians, the median of the per-pair
# ratios, and the peak memory of the largest process of each side
# (/usr/bin/time's %M: the program waits for its reader process, so the
# figure is the larger of the two). Then the time per table on the files of
# 150 and 2000 tables, to see that the cost stays linear.
#   bench/speed_bench.sh [PAIRS]            (default 11 pairs per form and file)
#   bench/speed_bench.sh --instructions     instruction counts (callgrind) of
#                                           each form on bigschema.mdb, program
#                                           and reader process: repeatable on a
#                                           busy machine, unlike the times
# Goals (bigschema.mdb): --schema <= 0.5, --sql access <= 0.4, --module <= 0.5;
# the small files <= 1.5 (the shared libraries cost each start about 3 ms);
# peak memory <= the peer's on every file.
# Run ./setup.sh build first. KELVARA_BUILD_DIR picks another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
needs mdb-schema mdbtools
needs /usr/bin/time time
# The module's options come from a profile of this run's own.
export XDG_CONFIG_HOME="$bench_work/config"
module_out=$bench_work/out.bas

form_args() {
    case "$1" in
        schema) echo --schema ;;
        sql) echo --sql access ;;
        module) echo --module "$module_out" --replace ;;
    esac
}

if [ "${1:-}" = --instructions ]; then
    needs valgrind valgrind
    file=$data/bigschema.mdb
    printf '%-8s %18s %18s %18s\n' form program reader mdb-schema
    peer_ir=""
    for form in schema sql module; do
        # shellcheck disable=SC2046
        valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$bench_work/cg.%p" \
            "$wizard" $(form_args "$form") "$file" >/dev/null 2>"$bench_work/vg.log"
        program_ir=0 reader_ir=0
        for out in "$bench_work"/cg.*; do
            ir=$(sed -n 's/^summary: //p' "$out")
            if grep -q '^cmd:.*kelvara-schema-reader' "$out"; then reader_ir=$((reader_ir + ir)); else program_ir=$((program_ir + ir)); fi
        done
        rm -f "$bench_work"/cg.*
        if [ -z "$peer_ir" ]; then
            valgrind --tool=callgrind --callgrind-out-file="$bench_work/peer.cg" mdb-schema "$file" access >/dev/null 2>&1
            peer_ir=$(sed -n 's/^summary: //p' "$bench_work/peer.cg")
        fi
        printf '%-8s %18d %18d %18d\n' "$form" "$program_ir" "$reader_ir" "$peer_ir"
    done
    exit 0
fi

pairs=${1:-11}
databases=(bigschema.mdb nwind.mdb manytables.mdb)

# stats FILE: "median min max" of the numbers in FILE.
stats() {
    printf '%s %s %s' "$(median <"$1")" "$(sort -g "$1" | head -n 1)" "$(sort -g "$1" | tail -n 1)"
}

goal_of() {
    if [ "$2" != bigschema.mdb ]; then echo "<= 1.50"; return; fi
    case "$1" in
        schema | module) echo "<= 0.50" ;;
        sql) echo "<= 0.40" ;;
    esac
}

printf '%-15s %-7s %-26s %-26s %6s %6s %-8s %s\n' database form "ours: median (min-max) s" \
    "peer: median (min-max) s" ratio pairs goal "peak MiB ours/peer"
declare -A schema_median
for db in "${databases[@]}"; do
    path="$data/$db"
    [ -f "$path" ] || { echo "skipped $db: not in $data" >&2; continue; }
    peer_peak=$(peak_kib mdb-schema "$path" access)
    for form in schema sql module; do
        # shellcheck disable=SC2046
        set -- $(form_args "$form")
        # One untimed run of each warms the file cache.
        "$wizard" "$@" "$path" >/dev/null
        mdb-schema "$path" access >/dev/null
        : >"$bench_work/ours"; : >"$bench_work/peer"; : >"$bench_work/pair"
        for ((i = 0; i < pairs; i++)); do
            a=$(seconds "$wizard" "$@" "$path")
            b=$(seconds mdb-schema "$path" access)
            echo "$a" >>"$bench_work/ours"
            echo "$b" >>"$bench_work/peer"
            ratio "$a" "$b" >>"$bench_work/pair"
            echo >>"$bench_work/pair"
        done
        read -r om omin omax <<<"$(stats "$bench_work/ours")"
        read -r pm pmin pmax <<<"$(stats "$bench_work/peer")"
        [ "$form" = schema ] && schema_median[$db]=$om
        ours_peak=$(peak_kib "$wizard" "$@" "$path")
        printf '%-15s %-7s %-26s %-26s %6s %6s %-8s %.1f / %.1f\n' "$db" "$form" \
            "$(printf '%.4f (%.4f-%.4f)' "$om" "$omin" "$omax")" \
            "$(printf '%.4f (%.4f-%.4f)' "$pm" "$pmin" "$pmax")" \
            "$(ratio "$om" "$pm")" "$(median <"$bench_work/pair")" "$(goal_of "$form" "$db")" \
            "$(awk -v k="$ours_peak" 'BEGIN { print k / 1024 }')" "$(awk -v k="$peer_peak" 'BEGIN { print k / 1024 }')"
    done
done
echo "ratio: of the medians; pairs: the median of the per-pair ratios (the steadier figure on a busy machine)"

# Linearity: the cost of a table beyond the start-up, from the file of 150
# tables to the one of 2000.
if [ -n "${schema_median[manytables.mdb]:-}" ] && [ -n "${schema_median[bigschema.mdb]:-}" ]; then
    awk -v small="${schema_median[manytables.mdb]}" -v big="${schema_median[bigschema.mdb]}" 'BEGIN {
        printf "--schema per table: %.1f us a table from 150 to 2000 tables (%.4f s and %.4f s)\n",
            (big - small) / 1850 * 1e6, small, big }'
fi
