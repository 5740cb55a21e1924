#!/usr/bin/env bash
# Damaged files: peak memory of `kelvara-wizard --schema` on a copy of
# edgecases.mdb whose property blob is a long-value chain that claims 1 GiB
# and points at itself (goal < 100 MiB; mdb-schema on the same copy beside
# it), and the time of a copy with six linked tables whose files are slow
# (each read waits DELAY seconds through the reader's test hook
# KELVARA_READER_TEST_DELAY_MS): each link has its own limit (10 s) and they
# are read side by side, so the whole read takes about one limit, not six,
# and stays within the database's own 30 s.
#   bench/damage_bench.sh [DELAY]      (default 15 seconds, more than a link's limit)
set -euo pipefail
cd "$(dirname "$0")/.."

delay=${1:-15}
source bench/common.sh
needs /usr/bin/time time
maker=$build/bin/make_damaged_copies
[ -x "$maker" ] || { echo "no $maker: run ./setup.sh build first" >&2; exit 1; }
"$maker" "$data" "$bench_work"

chain=$bench_work/self-pointing-chain.mdb
# It ends with status 1: the file is damaged, and says so.
ours=$(peak_kib "$wizard" --schema "$chain" || true)
peer="n/a"
if command -v mdb-schema >/dev/null; then
    # Held to 4 GiB and 60 s, in case it follows the chain.
    peer_kib=$( (ulimit -v 4194304; /usr/bin/time -f %M timeout 60 mdb-schema "$chain" access 2>&1 >/dev/null | tail -n 1) || true)
    [[ "$peer_kib" =~ ^[0-9]+$ ]] && peer="$((peer_kib / 1024)) MiB"
fi
printf 'self-pointing 1 GiB property chain: kelvara-wizard %d MiB peak, mdb-schema %s; goal < 100 MiB\n' \
    $((ours / 1024)) "$peer"

links=$bench_work/six-slow-links.mdb
start=$(date +%s%N)
KELVARA_READER_TEST_DELAY_MS=$((delay * 1000)) "$wizard" --schema "$links" >"$bench_work/links.json" 2>/dev/null || true
end=$(date +%s%N)
elapsed=$(awk -v ns="$((end - start))" 'BEGIN { printf "%.2f", ns / 1e9 }')
failed=$(grep -c '"error": ".*took longer than' "$bench_work/links.json" || true)
printf 'six slow linked files (each %d s, limit 10 s each): %s s in all, %d of 6 linked tables failed on their own;\n' \
    "$delay" "$elapsed" "$failed"
printf '  one after the other they would take 60 s, past the database limit of 30 s; ratio to that limit %s (goal < 1)\n' \
    "$(ratio "$elapsed" 30)"
