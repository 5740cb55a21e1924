#!/usr/bin/env bash
# Opening a database in the main window until its lists are painted, against
# reading its schema alone (the same reader the window uses), in one process:
# the window's hidden measuring mode KELVARA_BENCH_OPEN=FILE warms the file
# cache, then alternates the two RUNS times and prints the medians.
# Goal: at most 1.2 for bigschema.mdb. "busy" says whether the hourglass was
# over the window during every read.
#   bench/gui_open_bench.sh [RUNS]     (default 5)
# Run ./setup.sh build first. KELVARA_BUILD_DIR picks another build folder.
# Uses a private configuration folder, and xvfb-run when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
source bench/common.sh
databases=(bigschema.mdb nwind.mdb)
config=$bench_work/config
mkdir -p "$config"

display=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    if command -v xvfb-run >/dev/null; then
        display=(xvfb-run -a -s '-screen 0 1280x1024x24')
    else
        export QT_QPA_PLATFORM=offscreen
    fi
fi

printf '%-16s %5s %12s %12s %8s %5s\n' database runs "read (ms)" "window (ms)" ratio busy
for db in "${databases[@]}"; do
    path="$data/$db"
    [ -f "$path" ] || { echo "skipped $db: not in $data" >&2; continue; }
    line=$(XDG_CONFIG_HOME="$config" KELVARA_BENCH_OPEN="$path" KELVARA_BENCH_RUNS="$runs" \
        "${display[@]}" "$wizard" 2>/dev/null | grep '^read_ms=')
    read_ms=$(sed -E 's/.*read_ms=([0-9.]+).*/\1/' <<<"$line")
    open_ms=$(sed -E 's/.*open_ms=([0-9.]+).*/\1/' <<<"$line")
    busy=$(sed -E 's/.*busy_pointer=([a-z]+).*/\1/' <<<"$line")
    r=$(ratio "$open_ms" "$read_ms")
    printf '%-16s %5d %12.1f %12.1f %8.3f %5s\n' "$db" "$runs" "$read_ms" "$open_ms" "$r" "$busy"
done
