#!/usr/bin/env bash
# How many saved-query texts of the shared databases equal the reference text
# (expected/<db>.json), for Kelvara Wizard (`--schema`) and for libmdb's own
# mdb-queries, side by side: exactly (line breaks CR LF or LF alike, one
# trailing line break not counted) and with all whitespace ignored.
# Run ./setup.sh build first. KELVARA_BUILD_DIR picks another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
needs mdb-queries mdbtools
needs python3 python3
databases=(nwind.mdb queryTestV1997.mdb queryTestV2000.mdb queryTestV2007.accdb)
work=$bench_work

for db in "${databases[@]}"; do
    [ -f "$data/$db" ] || { echo "skipped $db: not in $data" >&2; continue; }
    "$wizard" --schema "$data/$db" >"$work/$db.ours.json" 2>"$work/$db.ours.err" || true
    # mdb-queries by the reference's names (its own listing can't tell names with spaces apart).
    python3 - "$data/expected/$db.json" "$data/$db" "$work/$db.peer.json" <<'EOF'
import json, subprocess, sys
reference, database, out = sys.argv[1:4]
texts = {}
for query in json.load(open(reference, encoding='utf-8')).get('queries', []):
    run = subprocess.run(['mdb-queries', database, query['name']], capture_output=True)
    texts[query['name']] = run.stdout.decode('utf-8', 'replace') if run.returncode == 0 else None
json.dump(texts, open(out, 'w'))
EOF
done

python3 - "$data" "$work" "${databases[@]}" <<'EOF'
import json, os, re, sys
data, work, databases = sys.argv[1], sys.argv[2], sys.argv[3:]

def exact(text):
    text = text.replace('\r\n', '\n')
    return text[:-1] if text.endswith('\n') else text

def squeezed(text):
    return re.sub(r'\s+', '', text)

def ours_of(db):
    try:
        snapshot = json.load(open(os.path.join(work, db + '.ours.json'), encoding='utf-8'))
    except (OSError, ValueError):
        return {}
    return {q.get('name'): q.get('sql') for q in snapshot.get('queries', [])}

total = 0
counts = {'ours': [0, 0], 'peer': [0, 0]}
rows = []
differing = []
for db in databases:
    reference = os.path.join(data, 'expected', db + '.json')
    if not os.path.exists(os.path.join(work, db + '.peer.json')):
        continue
    ours = ours_of(db)
    peer = json.load(open(os.path.join(work, db + '.peer.json')))
    line = [db, 0, [0, 0], [0, 0]]
    for query in json.load(open(reference, encoding='utf-8'))['queries']:
        want = query['sql']
        line[1] += 1
        for index, text in ((2, ours.get(query['name'])), (3, peer.get(query['name']))):
            if text is None:
                continue
            line[index][0] += exact(text) == exact(want)
            line[index][1] += squeezed(text) == squeezed(want)
        text = ours.get(query['name'])
        if text is None or exact(text) != exact(want):
            differing.append('%s: %s' % (db, query['name']))
    rows.append(line)

print('%-22s %7s   %-21s   %-21s' % ('database', 'queries', 'Kelvara Wizard', 'mdb-queries'))
print('%-22s %7s   %-10s %-10s   %-10s %-10s' % ('', '', 'exact', 'no space', 'exact', 'no space'))
sums = [0, [0, 0], [0, 0]]
for db, n, ours, peer in rows:
    print('%-22s %7d   %-10d %-10d   %-10d %-10d' % (db, n, ours[0], ours[1], peer[0], peer[1]))
    sums[0] += n
    for i in (0, 1):
        sums[1][i] += ours[i]
        sums[2][i] += peer[i]
n = sums[0] or 1
print('%-22s %7d   %-10s %-10s   %-10s %-10s' % ('all', sums[0],
      '%d (%d%%)' % (sums[1][0], 100 * sums[1][0] // n), '%d' % sums[1][1],
      '%d (%d%%)' % (sums[2][0], 100 * sums[2][0] // n), '%d' % sums[2][1]))
for name in differing:
    print('Kelvara Wizard differs on', name)
EOF
for db in "${databases[@]}"; do
    if [ -s "$work/$db.ours.err" ]; then
        echo "kelvara-wizard --schema $db: $(head -n 1 "$work/$db.ours.err")" >&2
    fi
done
