#!/usr/bin/env python3
# Checks every #include under src/ against the layer order below.
#
# TO ADD A FOLDER (say src/targets and src/targets/ui): add a row to LAYERS at
# its place in the order. A folder missing from the table is reported, so a new
# folder can't slip past the check.
#
# The rules, one function each below:
#   1. a file includes its own folder's headers and those of folders listed
#      BEFORE its own, never one listed after it;
#   2. a PRIVATE folder is reached only from itself (and from tests/, which
#      this script does not read);
#   3. outside ui/ folders a file includes no Qt header other than Qt Core's
#      (no Qt Widgets, no Qt Gui): plain code stays plain.
#
# Usage: tools/check_includes.py [--source-dir DIR] [--qt-include-dir DIR ...]
# Exit status 0 when every include follows the rules, 1 with a list otherwise.
import argparse
import glob
import os
import re
import sys

# (folder under src/, reachable only from itself)
# Keep in the order in which folders may depend on each other; the top-level
# CMakeLists.txt adds them in the same order.
LAYERS = [
    ("support", False),
    ("schema", False),
    ("schema/jet", True),  # the isolated reader executable: only it links libmdb
    ("selection", False),  # what the user picked: a stage between the schema and the writers
    ("jetwriter", False),  # the Jet 4 file writer: plain C++, no Jet library
    ("modulegen", False),
    ("sqlgen", False),
    ("sqlgen/engines", False),  # one file per engine and the one list of them
    ("targets", False),
    ("settings", False),
    ("mainwindow", False),  # the window's plain rules: layout, OPEN= word
    ("support/ui", False),
    ("settings/ui", False),
    ("modulegen/ui", False),
    ("sqlgen/ui", False),
    ("targets/ui", False),
    ("mainwindow/ui", False),
    ("app", False),
    ("app/ui", False),  # the window module's entry
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def is_ui_folder(folder):
    return folder == "ui" or folder.endswith("/ui")


def layer_index(folder):
    for index, (name, _) in enumerate(LAYERS):
        if name == folder:
            return index
    return None


def is_private(folder):
    return any(name == folder and private for name, private in LAYERS)


def folder_of_include(path, including_folder, src):
    """The folder under src/ that a quoted include names, or None when it
    names no file of the program (a system header written with quotes)."""
    if "/" not in path:
        # A bare name is looked up beside the including file first.
        if os.path.exists(os.path.join(src, including_folder, path)):
            return including_folder
        return None
    folder = os.path.dirname(os.path.normpath(path))
    top = folder.split("/")[0]
    if os.path.isdir(os.path.join(src, top)):
        return folder
    return None


def rule_layer_order(including, included):
    """Rule 1: only the own folder or folders before it."""
    if included == including:
        return None
    have, want = layer_index(including), layer_index(included)
    if want is None:
        return f'folder "{included}" is not in the layer table of tools/check_includes.py'
    if want > have:
        return f'"{including}" comes before "{included}" in the layer order, so it may not include it'
    return None


def rule_private(including, included):
    """Rule 2: a private folder is reached only from itself."""
    if included != including and is_private(included):
        return f'only "{included}" itself (and tests) may include "{included}"'
    return None


def rule_plain_has_no_gui(including, header, qt_core_headers):
    """Rule 3: outside ui/ no Qt header beyond Qt Core."""
    if is_ui_folder(including) or not re.match(r"Qt|Q[A-Z]", header):
        return None
    name = header.split("/")[-1]
    module = header.split("/")[0] if "/" in header else None
    if module == "QtCore" or (module is None and name in qt_core_headers):
        return None
    return f"<{header}> is a Qt Widgets/Gui header: plain code (outside a ui/ folder) may not include it"


def qt_core_header_names(dirs):
    names = set()
    for d in dirs:
        core = d if os.path.basename(os.path.normpath(d)) == "QtCore" else os.path.join(d, "QtCore")
        if os.path.isdir(core):
            names.update(os.listdir(core))
    return names


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Checks #include lines against the layer order.")
    parser.add_argument("--source-dir", default=os.path.join(here, ".."))
    parser.add_argument("--qt-include-dir", action="append", default=[])
    options = parser.parse_args()
    src = os.path.join(os.path.abspath(options.source_dir), "src")
    qt_dirs = options.qt_include_dir or glob.glob("/usr/include/*/qt6") + glob.glob("/usr/include/qt6")
    qt_core_headers = qt_core_header_names(qt_dirs)

    problems = []
    checked = 0
    for root, _, files in sorted(os.walk(src)):
        folder = os.path.relpath(root, src).replace(os.sep, "/")
        sources = sorted(f for f in files if f.endswith(SOURCE_SUFFIXES))
        if sources and layer_index(folder) is None:
            problems.append(f'src/{folder}/: folder not in the layer table of tools/check_includes.py; add it at its place')
            continue
        for name in sources:
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    checked += 1
                    kind, header = match.groups()
                    where = f"src/{folder}/{name}:{number}: #include {kind}{header}{'>' if kind == '<' else kind}"
                    if kind == "<":
                        why = rule_plain_has_no_gui(folder, header, qt_core_headers)
                        if why:
                            problems.append(f"{where}: {why}")
                        continue
                    included = folder_of_include(header, folder, src)
                    if included is None:
                        continue
                    for rule in (rule_private, rule_layer_order):
                        why = rule(folder, included)
                        if why:
                            problems.append(f"{where}: {why}")
                            break

    if problems:
        print(f"{len(problems)} include(s) against the layer order:", file=sys.stderr)
        for problem in problems:
            print("  " + problem, file=sys.stderr)
        print("The layer order (each may include those before it):", file=sys.stderr)
        print("  " + " -> ".join(name for name, _ in LAYERS), file=sys.stderr)
        return 1
    print(f"{checked} includes follow the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
