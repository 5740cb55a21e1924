#!/usr/bin/env bash
# Writes every output form of the program for every shared database into OUTDIR,
# so that two builds can be compared byte for byte:
#   tools/output_snapshot.sh OUTDIR [BUILD_DIR]
#   diff -r before/ after/
# The module's date line is masked; everything else is kept as written.
set -uo pipefail
out=${1:?usage: $0 OUTDIR [BUILD_DIR]}
build=${2:-${KELVARA_BUILD_DIR:-build}}
here=$(cd "$(dirname "$0")/.." && pwd)
testdata=${KELVARA_TESTDATA:-$here/../shared/testdata}
[[ "$testdata" = /* ]] || testdata="$here/$testdata"
testdata=$(realpath "$testdata")
program="$build/bin/kelvara-wizard"
[[ "$program" = /* ]] || program="$here/$program"
mkdir -p "$out"
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME="$config"
dialects=$("$program" --help | sed -n 's/.*--sql \([a-z|]*\) FILE.*/\1/p' | head -1 | tr '|' ' ')
for db in "$testdata"/*.mdb "$testdata"/*.accdb; do
    name=$(basename "$db")
    "$program" --schema "$db" >"$out/$name.schema.json" 2>"$out/$name.schema.err"
    echo "exit $?" >>"$out/$name.schema.err"
    for d in $dialects; do
        "$program" --sql "$d" "$db" >"$out/$name.$d.sql" 2>"$out/$name.$d.err"
        echo "exit $?" >>"$out/$name.$d.err"
    done
    "$program" --module "$config/out.bas" "$db" >/dev/null 2>"$out/$name.module.err"
    echo "exit $?" >>"$out/$name.module.err"
    if [ -f "$config/out.bas" ]; then
        sed -e "s/^' Date: .*/' Date: <date>/" "$config/out.bas" >"$out/$name.module.bas"
        rm -f "$config/out.bas"
    fi
done
echo "wrote $(ls "$out" | wc -l) files to $out"
