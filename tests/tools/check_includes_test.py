#!/usr/bin/env python3
# The include check on a small made-up tree: each case is one file with one
# include, and what the check must say about it (None: nothing).
import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]

CASES = [
    # (file under src/, include line, expected part of the report or None)
    ("schema/a.cpp", '#include "support/b.h"', None),
    ("schema/a.cpp", '#include "schema/b.h"', None),
    ("schema/a.cpp", '#include "b.h"', None),
    ("support/a.cpp", '#include "schema/b.h"', '"support" comes before "schema"'),
    ("modulegen/a.cpp", '#include "mainwindow/b.h"', '"modulegen" comes before "mainwindow"'),
    ("sqlgen/a.cpp", '#include "selection/b.h"', None),
    ("app/a.cpp", '#include "schema/jet/b.h"', 'only "schema/jet" itself'),
    ("schema/jet/a.cpp", '#include "schema/b.h"', None),
    ("schema/a.cpp", '#include "schema/jet/b.h"', 'only "schema/jet" itself'),
    ("modulegen/a.cpp", "#include <QWidget>", "Qt Widgets/Gui header"),
    ("modulegen/a.cpp", "#include <QtGui/QScreen>", "Qt Widgets/Gui header"),
    ("modulegen/a.cpp", "#include <QString>", None),
    ("modulegen/ui/a.cpp", "#include <QWidget>", None),
    ("settings/ui/a.cpp", '#include "mainwindow/ui/b.h"', '"settings/ui" comes before "mainwindow/ui"'),
    ("newfolder/a.cpp", '#include "support/b.h"', "src/newfolder/: folder not in the layer table"),
    ("support/a.cpp", "#include <vector>", None),
]


def run_case(path, line):
    with tempfile.TemporaryDirectory() as root:
        for folder in ("support", "schema", "schema/jet", "selection", "mainwindow", "modulegen", "mainwindow/ui"):
            os.makedirs(os.path.join(root, "src", folder), exist_ok=True)
            open(os.path.join(root, "src", folder, "b.h"), "w").close()
        qt = os.path.join(root, "qt", "QtCore")
        os.makedirs(qt)
        open(os.path.join(qt, "QString"), "w").close()
        target = os.path.join(root, "src", path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w") as source:
            source.write(line + "\n")
        result = subprocess.run([sys.executable, SCRIPT, "--source-dir", root, "--qt-include-dir", os.path.join(root, "qt")],
                                capture_output=True, text=True)
        return result.returncode, result.stderr


failures = 0
for path, line, expected in CASES:
    status, report = run_case(path, line)
    ok = (status == 0) if expected is None else (status == 1 and expected in report)
    if not ok:
        failures += 1
        print(f"FAIL {path}: {line}: expected {expected or 'no report'}, got status {status}:\n{report}")
print(f"{len(CASES) - failures} of {len(CASES)} cases as expected")
sys.exit(1 if failures else 0)
