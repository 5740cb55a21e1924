# Shared by the measurement scripts: where the program and the databases are,
# and how a run is timed. Source it after `cd` to the project folder.

data=${KELVARA_TESTDATA:-../shared/testdata}
[[ "$data" = /* ]] || data="$PWD/$data"
build=${KELVARA_BUILD_DIR:-build}
wizard=$build/bin/kelvara-wizard
reader=$build/bin/kelvara-schema-reader

[ -x "$wizard" ] || { echo "no $wizard: run ./setup.sh build first" >&2; exit 1; }

# needs COMMAND PACKAGE: stops with a message when COMMAND is missing.
needs() {
    command -v "$1" >/dev/null || { echo "$1 is not installed (Debian package $2; ./setup.sh bench installs it)" >&2; exit 1; }
}

# needs_bigdata: sets path to the shared bigdata.mdb and rows to the rows of
# its one table, Readings; stops when the file is not there.
needs_bigdata() {
    path="$data/bigdata.mdb"
    rows=200000
    [ -f "$path" ] || { echo "no $path" >&2; exit 1; }
}

bench_work=$(mktemp -d)
trap 'rm -rf "$bench_work"' EXIT

# Wall-clock seconds of one command, its output thrown away; fails when the
# command fails.
seconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>"$bench_work/stderr" || { echo "failed: $* ($(head -c 300 "$bench_work/stderr"))" >&2; return 1; }
    end=$(date +%s%N)
    awk -v ns="$((end - start))" 'BEGIN { printf "%.6f\n", ns / 1e9 }'
}

# The median of the numbers on standard input.
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ratio A B: A / B with three decimals.
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'
}

# Peak resident memory (KiB) of one run; /usr/bin/time reports the larger of
# the program and the reader process it waits for.
peak_kib() {
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}

# time_alternately RUNS OURS PEER [PREPARE]: the commands OURS and PEER (shell
# functions or programs, without arguments) run alternately RUNS times, after
# one untimed run of each that warms the file cache; PREPARE, when given, runs
# untimed before every run of either, with `ours` or `peer` for the one to
# come. Sets ours and peer to the median seconds of each.
time_alternately() {
    local runs=$1 ours_run=$2 peer_run=$3 prepare=${4:-:} i
    "$prepare" ours
    "$ours_run" >/dev/null
    "$prepare" peer
    "$peer_run" >/dev/null
    : >"$bench_work/ours"
    : >"$bench_work/peer"
    for ((i = 0; i < runs; i++)); do
        "$prepare" ours
        seconds "$ours_run" >>"$bench_work/ours"
        "$prepare" peer
        seconds "$peer_run" >>"$bench_work/peer"
    done
    ours=$(median <"$bench_work/ours")
    peer=$(median <"$bench_work/peer")
}
