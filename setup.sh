#!/usr/bin/env bash
# Installs what Kelvara Wizard needs (Debian packages), builds it, and then
#   ./setup.sh run [DATABASE]   starts the program (opening DATABASE, if given)
#   ./setup.sh test             runs the whole test suite
#   ./setup.sh build            only builds
#   ./setup.sh bench            runs every measurement script in bench/
# Safe to run again: it installs only what is missing and builds incrementally.
set -euo pipefail
cd "$(dirname "$0")"

packages=(
    cmake g++ make pkg-config
    qt6-base-dev libgl-dev
    mdbtools-dev mdbtools
    libsimpleini-dev
    libgtest-dev
    libsqlite3-dev sqlite3
    libpq-dev postgresql
    libmariadb-dev mariadb-server
    python3
)
# The test suite starts PostgreSQL and MariaDB servers of its own (on Unix
# sockets in a folder of the build tree, stopped after the run); the services
# these packages install are not used, whether or not they run.

# The measurements also need the peer tools, a timer and a virtual display.
[ "${1:-}" = bench ] && packages+=(time xvfb xauth)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build=${KELVARA_BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
if ! cmake --build "$build" -j"$(nproc)" >"$build/build.log" 2>&1; then
    grep -E -B2 -A6 'error|Error' "$build/build.log" | head -n 80 >&2 || tail -n 40 "$build/build.log" >&2
    echo "The build failed; the whole log is in $build/build.log" >&2
    exit 1
fi

case "${1:-build}" in
    run)
        shift
        exec "$build/bin/kelvara-wizard" "$@"
        ;;
    test)
        testdata=${KELVARA_TESTDATA:-../shared/testdata}
        [[ "$testdata" = /* ]] || testdata="$PWD/$testdata"
        if [ ! -d "$testdata" ]; then
            if [ -n "${KELVARA_TESTDATA:-}" ]; then
                echo "KELVARA_TESTDATA names $testdata, which is not there: the tests that read it will fail." >&2
            else
                echo "The shared test databases are not in $testdata: the tests that read them are skipped."
            fi
        fi
        cd "$build"
        exec ctest --output-on-failure -j"$(nproc)" --timeout 1500
        ;;
    build) ;;
    bench)
        for script in bench/*_bench.sh bench/query_compare.sh; do
            echo "== $script"
            KELVARA_BUILD_DIR="$build" "$script"
        done
        ;;
    *)
        echo "usage: $0 [run [DATABASE] | test | build | bench]" >&2
        exit 2
        ;;
esac
