#!/usr/bin/env bash
# Installs what Kelvara Wizard needs (Debian packages), builds it, and then
#   ./setup.sh run [DATABASE]   starts the program opening DATABASE (without one,
#                               the sample database the build writes)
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
    zlib1g-dev
    libgcrypt20-dev
    libsimpleini-dev
    libgtest-dev
    libsqlite3-dev sqlite3
    libpq-dev postgresql
    libmariadb-dev mariadb-server
    python3
    locales
)
# locales: the sources the date-format tests compile their locales from (localedef).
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
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "These Debian packages are missing and sudo is not installed: as root, run" >&2
            echo "  apt-get install ${missing[*]}" >&2
            echo "or run $0 as root." >&2
            exit 1
        fi
        sudo="sudo"
    fi
    echo "Installing: ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The build's progress on one line on a terminal, else a line every 10 %;
# the whole output goes to the log.
show_progress() {
    if [ -t 1 ]; then
        awk '/^\[ *[0-9]+%\]/ { match($0, /[0-9]+%/); p = substr($0, RSTART, RLENGTH)
                                if (p != last) { printf "\rBuilding: %s", p; fflush(); last = p } }
             END { if (last != "") printf "\n" }'
    else
        awk 'BEGIN { due = 0 }
             /^\[ *[0-9]+%\]/ { match($0, /[0-9]+%/); p = substr($0, RSTART, RLENGTH - 1) + 0
                                if (p >= due) { printf "Building: %d%%\n", p; fflush(); while (due <= p) due += 10 } }'
    fi
}

build=${KELVARA_BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "Configuring the build in $build"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
echo "Building in $build (the whole output goes to $build/build.log)"
if ! cmake --build "$build" -j"$(nproc)" 2>&1 | tee "$build/build.log" | show_progress; then
    grep -E -B2 -A6 'error|Error' "$build/build.log" | head -n 80 >&2 || tail -n 40 "$build/build.log" >&2
    echo "The build failed; the whole log is in $build/build.log" >&2
    exit 1
fi

case "${1:-build}" in
    run)
        shift
        # No database named: the sample the build wrote (a small library).
        (($#)) || set -- "$build/share/kelvara-wizard/sample-library.mdb"
        exec "$build/bin/kelvara-wizard" "$@"
        ;;
    test)
        # The tests look for the databases where these lines do.
        testdata=${KELVARA_TESTDATA:-../shared/testdata}
        [[ "$testdata" = /* ]] || testdata="$PWD/$testdata"
        testdata=$(realpath -m "$testdata")
        if [ -n "${KELVARA_TESTDATA:-}" ]; then
            source_of_data="named by KELVARA_TESTDATA"
        else
            source_of_data="the shared test data folder beside the project (../shared/testdata, see its README.md); KELVARA_TESTDATA=FOLDER names another"
        fi
        cd "$build"
        status=0
        ctest --output-on-failure -j"$(nproc)" --timeout 1500 || status=$?
        # Each test program runs many cases: those skipped are counted from
        # the programs' own reports (GoogleTest and Qt Test).
        log=Testing/Temporary/LastTest.log
        skipped=0
        missing_data=0
        if [ -f "$log" ]; then
            skipped=$(awk '/^\[  SKIPPED \] .*\([0-9]+ ms\)$/ { n++ }
                           /^Totals: .* skipped/ { for (i = 2; i <= NF; i++) if ($i ~ /^skipped/) n += $(i - 1) }
                           END { print n + 0 }' "$log")
            missing_data=$(grep -c "skipped: test database .* not found" "$log" || true)
        fi
        echo
        if ((missing_data > 0)); then
            echo "Skipped test cases: $skipped ($missing_data of them for want of the test databases)"
        else
            echo "Skipped test cases: $skipped"
        fi
        if [ -d "$testdata" ]; then
            echo "Test databases: $testdata, $source_of_data"
        elif [ -n "${KELVARA_TESTDATA:-}" ]; then
            echo "Test databases: $testdata, $source_of_data, is not there: the tests that read them failed." >&2
        else
            echo "Test databases: not found in $testdata, $source_of_data; the tests that read them were skipped."
        fi
        exit "$status"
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
