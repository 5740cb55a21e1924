#!/bin/bash
# The writer's index keys and pages against Jackcess, beyond the files Access
# wrote: Jackcess writes a database with indexes on every key type and rows of
# every UTF-16 code unit (MakeKeysDatabase.java); index_check compares its
# keys with every entry, then writes all its indexes (and bigdata.mdb's) again
# with the writer's pages; Jackcess reads them back through its index
# cursors (ReadIndexes.java) in the order of the originals.
#
# A developer's check, run by hand: neither ctest nor CI runs it, and the
# build doesn't need it. It needs one thing that is no Debian package: a
# source checkout of Jackcess (jahlborn/jackcess, Apache License 2.0), which
# it compiles into a temporary folder. Everything else is Debian's:
# default-jdk-headless, libcommons-lang3-java and libcommons-logging-java.
#
# Usage: tools/index_check/run.sh JACKCESS_SOURCE_DIR [BUILD_DIR]
#   JACKCESS_SOURCE_DIR: the Jackcess checkout (its src/main is compiled)
#   BUILD_DIR: the project built (index_check in BUILD_DIR/bin), default build/
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
jackcess=${1:?usage: run.sh JACKCESS_SOURCE_DIR [BUILD_DIR]}
build=${2:-$root/build}
check=$build/bin/index_check
[ -x "$check" ] || { echo "no $check: build the project first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp=/usr/share/java/commons-lang3.jar:/usr/share/java/commons-logging.jar
mkdir -p "$work/classes"
# Jackcess without its optional compound-OLE support (which needs Apache POI).
find "$jackcess/src/main/java" -name '*.java' ! -name CompoundOleUtil.java > "$work/sources"
javac -nowarn -d "$work/classes" -cp "$cp" @"$work/sources" 2>&1 | grep -v '^Note:' || true
cp -r "$jackcess/src/main/resources/." "$work/classes/"
javac -d "$work/classes" -cp "$work/classes:$cp" "$here/MakeKeysDatabase.java" "$here/ReadIndexes.java"
run() { java -cp "$work/classes:$cp" "$@"; }

run MakeKeysDatabase "$work/keys.mdb"
"$check" keys "$work/keys.mdb"
"$check" rebuild "$work/keys.mdb" "$work/keys-rebuilt.mdb" | tail -1
run ReadIndexes "$work/keys.mdb" "$work/keys-rebuilt.mdb"
bigdata=${KELVARA_TESTDATA:-$root/../shared/testdata}/bigdata.mdb
if [ -f "$bigdata" ]; then
    "$check" rebuild "$bigdata" "$work/bigdata-rebuilt.mdb"
    run ReadIndexes "$bigdata" "$work/bigdata-rebuilt.mdb"
fi
