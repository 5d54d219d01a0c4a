#!/usr/bin/env python3
"""End-to-end checks on real results files of this machine.

  real_results.py make OMBRIX DIR     two real runs (-r 3 -d 1), side by side,
                                      saved as DIR/first.ox and DIR/second.ox
  real_results.py compare OMBRIX DIR  --compare of the two files, of a changed
                                      copy and of a file that is not one
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys


def make(ombrix, directory):
    os.makedirs(directory, exist_ok=True)
    runs = []
    for name in ("first", "second"):
        out = os.path.join(directory, name)
        os.makedirs(out, exist_ok=True)
        for old in glob.glob(os.path.join(out, "BL_*.ox")):
            os.remove(old)
        # Both at once: the files are for reading back, and the test run's
        # time is better spent elsewhere.
        runs.append((name, out, subprocess.Popen([ombrix, "-r", "3", "-d", "1", "--out", out], cwd=out,
                                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)))
    failed = False
    for name, out, run in runs:
        _, err = run.communicate()
        saved = glob.glob(os.path.join(out, "BL_*.ox"))
        if run.returncode != 0 or len(saved) != 1:
            print(f"{name} run: exit {run.returncode}, files {saved}\n{err.decode()}")
            failed = True
            continue
        # The pair moves together: the evidence belongs to its results file.
        os.replace(saved[0], os.path.join(directory, name + ".ox"))
        os.replace(saved[0] + ".json", os.path.join(directory, name + ".ox.json"))
    return 1 if failed else 0


def run(ombrix, *args):
    return subprocess.run([ombrix, *args], capture_output=True, text=True)


def evidence_copy(directory, second, name, edit):
    """A copy of the second file with its evidence edited by `edit` and saved
    without its checksum line, as an unsigned evidence file."""
    copy = os.path.join(directory, name)
    shutil.copyfile(second, copy)
    with open(second + ".json") as original:
        text = original.read()
    document = json.loads(text[:text.rfind("\nChecksum: ")])
    edit(document)
    with open(copy + ".json", "w") as out:
        json.dump(document, out)
    return copy


def forged_evidence(ombrix, directory, first, second):
    """Evidence edited to claim runs far from the file's figure is left out,
    with its reason; evidence only unsigned is used and marked so."""
    failures = []

    def forge(document):
        for test in document["tests"]:
            if test["number"] == 0:
                test["iterations"] = [6000, 6001, 6002, 6003, 6004]
                test["verdicts"] = ["clean"]

    forged = evidence_copy(directory, second, "forged.ox", forge)
    result = run(ombrix, "--compare", first, forged, "--json", "-")
    later = json.loads(result.stdout)["files"][1]
    if later["evidence"] or "does not explain its results file" not in (later["evidence_left_out"] or ""):
        failures.append(f"forged evidence used: {later}")
    if "evidence left out" not in result.stderr:
        failures.append(f"forged evidence left out without a word: {result.stderr!r}")

    unsigned = evidence_copy(directory, second, "unsigned.ox", lambda document: None)
    result = run(ombrix, "--compare", first, unsigned, "--json", "-")
    document = json.loads(result.stdout)
    if document["files"][1]["evidence_signature"] != "unsigned":
        failures.append(f"unsigned evidence not said so: {document['files'][1]}")
    if not any("U" in row.get("marks", ["", ""])[1] for row in document["rows"]):
        failures.append("no row marks the unsigned evidence")
    table = run(ombrix, "--compare", first, unsigned).stdout
    if "#2 verified, evidence unsigned" not in table:
        failures.append("the table's header does not say the evidence is unsigned")
    return failures


def compare(ombrix, directory):
    first, second = (os.path.join(directory, n + ".ox") for n in ("first", "second"))
    failures = []

    table = run(ombrix, "--compare", first, second)
    print(table.stdout)
    rows = [line for line in table.stdout.splitlines()
            if re.match(r"^(CPU Tresk|Memory Tresk|  \S.*\(.*\))\s", line)]
    if table.returncode != 0 or len(rows) != 18:
        failures.append(f"--compare: exit {table.returncode}, {len(rows)} rows")
    # One run a test (-i 1): every ratio's spread is unknown, and one note
    # says how many runs would tell.
    for group in ("CPU tests", "Memory tests"):
        if not re.search(r"^  " + group + r"\s+\d+\.\d\d \[\?\]$", table.stdout, re.M):
            failures.append(f"no geometric mean of unknown spread for {group}")
    if table.stdout.count("run with -i 5 or more.") != 1:
        failures.append("the note on the runs needed is not there once")
    # Plain text: no bars; the signs of a ratio within the noise and of a
    # count of processors are the only characters beyond ASCII.
    if any(ord(c) > 127 for c in table.stdout.replace("≈", "").replace("×", "")):
        failures.append("piped table is not plain text")

    as_json = run(ombrix, "--compare", first, second, "--json", "-")
    document = json.loads(as_json.stdout)
    if len(document["rows"]) != 18 or [f["checksum"] for f in document["files"]] != ["verified", "verified"]:
        failures.append("JSON comparison incomplete")
    tests = [row for row in document["rows"] if "test" in row and row["ratios"][1] is not None]
    if not tests or not all(row["estimates"][1]["spread_unknown"] and row["runs"] == [1, 1] for row in tests):
        failures.append("JSON comparison: a test of one run each without its spread unknown")

    # Their own evidence is signed and explains them: nothing is marked unsigned or left out.
    if any(f["evidence_signature"] != "signed" or f["evidence_left_out"] for f in document["files"]):
        failures.append(f"real evidence not used as signed: {document['files']}")
    failures += forged_evidence(ombrix, directory, first, second)

    changed = os.path.join(directory, "changed.ox")
    with open(second) as original, open(changed, "w") as copy:
        copy.write(re.sub(r"(ME_WRITE: )(\d)", lambda m: m.group(1) + str((int(m.group(2)) + 1) % 10),
                          original.read(), count=1))
    marked = run(ombrix, "--compare", first, changed)
    if marked.returncode != 0 or "#2 MISMATCH" not in marked.stdout:
        failures.append("changed copy not marked MISMATCH")

    refused = run(ombrix, "--compare", first, "/etc/passwd")
    if refused.returncode != 2 or "/etc/passwd" not in refused.stderr:
        failures.append(f"/etc/passwd: exit {refused.returncode}, {refused.stderr!r}")
    print(refused.stderr)

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("make", "compare"):
        sys.exit(__doc__)
    sys.exit({"make": make, "compare": compare}[sys.argv[1]](sys.argv[2], sys.argv[3]))
