#!/usr/bin/env python3
"""The README's table of layers against the layers the build declares.

Usage: readme_layers.py README.md DECLARED_LAYERS_FILE

The declared file has one line per folder, "folder|TIMED or OPTIMISED|dep;dep",
written by CMake from the ombrix_layer calls. Every folder of the table must
be declared with the same dependencies and the same build, and every
declared folder must be in the table.
"""
import re
import sys


def table_rows(readme):
    rows = {}
    in_table = False
    for line in readme.splitlines():
        if line.startswith("| Folder | Built | Builds on |"):
            in_table = True
            continue
        if not in_table:
            continue
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if set(cells[0]) <= set("-: "):
            continue
        folder = cells[0].strip("`")
        timed = cells[1].startswith("timed")
        # "`memory` (why)" -> memory; "nothing" -> none
        deps = set(re.findall(r"`([a-z_/]+)`", cells[2]))
        rows[folder] = (timed, deps)
    return rows


def declared_rows(text):
    rows = {}
    for line in text.splitlines():
        if not line.strip():
            continue
        folder, build, deps = line.split("|")
        rows[folder] = (build == "TIMED", set(d for d in deps.split(";") if d))
    return rows


def main():
    readme = open(sys.argv[1], encoding="utf-8").read()
    declared = declared_rows(open(sys.argv[2], encoding="utf-8").read())
    table = table_rows(readme)
    problems = []
    for folder in sorted(set(declared) | set(table)):
        if folder not in table:
            problems.append(f"{folder}: declared, but not in the README's table")
            continue
        if folder not in declared:
            problems.append(f"{folder}: in the README's table, but not declared")
            continue
        timed, deps = table[folder]
        declared_timed, declared_deps = declared[folder]
        if timed != declared_timed:
            problems.append(f"{folder}: README says {'timed' if timed else 'optimised'}, the build says "
                            f"{'timed' if declared_timed else 'optimised'}")
        if deps != declared_deps:
            missing = ", ".join(sorted(declared_deps - deps)) or "-"
            extra = ", ".join(sorted(deps - declared_deps)) or "-"
            problems.append(f"{folder}: README misses {missing}; README adds {extra}")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{len(table)} folders agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
