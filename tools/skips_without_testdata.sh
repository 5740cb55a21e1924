#!/usr/bin/env bash
# How many test cases skip in a clone that has no shared test folder beside
# it: the committed HEAD of this repository cloned into FOLDER/wizard (FOLDER
# must have no shared/testdata: ../shared/testdata is where the tests look
# when KELVARA_TESTDATA is unset), built, and `ctest -j4 -V` run there with
# KELVARA_TESTDATA unset. Prints each test executable's skipped and total
# cases (GoogleTest cases, Qt Test functions without initTestCase and
# cleanupTestCase), then the sum.
#
#   tools/skips_without_testdata.sh FOLDER
#
# FOLDER/ctest.log keeps the run's output.
set -euo pipefail

folder=${1:?usage: tools/skips_without_testdata.sh FOLDER}
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
mkdir -p "$folder"
folder=$(realpath "$folder")
if [ -e "$folder/shared/testdata" ]; then
    echo "$folder/shared/testdata exists: the clone would find the shared folder" >&2
    exit 2
fi
rm -rf "$folder/wizard"
git clone -q "$repo" "$folder/wizard"
cmake -S "$folder/wizard" -B "$folder/wizard/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$folder/wizard/build" -j4 >"$folder/build.log" 2>&1
(cd "$folder/wizard/build" && env -u KELVARA_TESTDATA ctest -j4 -V >"$folder/ctest.log" 2>&1) || true
grep -E "tests passed|tests failed" "$folder/ctest.log" | tail -1

python3 - "$folder/ctest.log" <<'EOF'
import collections, re, sys
names, total, skipped = {}, collections.Counter(), collections.Counter()
for line in open(sys.argv[1], errors="replace"):
    m = re.match(r"^(\d+): (.*)$", line.rstrip("\n"))
    if not m:
        continue
    n, text = m.groups()
    if c := re.match(r"Test command: \S*/(\S+)", text):
        names[n] = c.group(1)
    if c := re.match(r"\[==========\] (\d+) tests? from .* ran", text):
        total[n] += int(c.group(1))
    if c := re.match(r"\[  SKIPPED \] (\d+) tests?, listed below", text):
        skipped[n] += int(c.group(1))
    if re.match(r"PASS   : .*::(initTestCase|cleanupTestCase)\(\)$", text):
        total[n] -= 1
    if c := re.match(r"Totals: (\d+) passed, (\d+) failed, (\d+) skipped", text):
        total[n] += sum(int(g) for g in c.groups())
        skipped[n] += int(c.group(3))
for n in sorted(total, key=lambda n: -skipped[n]):
    if skipped[n]:
        print(f"{names.get(n, n):40s} {skipped[n]:4d} of {total[n]:4d}")
print(f"skipped {sum(skipped.values())} of {sum(total.values())} cases")
EOF
