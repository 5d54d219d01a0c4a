#!/usr/bin/env python3
"""--verify and --compare of stored results files and the evidence beside
them, around the real program: hostile names, evidence that cannot be read,
evidence whose runs do not make the results file's figures, unsigned
evidence, the same file twice, files of another program version, and
controls in the texts of --json.

Usage: stored_files_e2e.py BINARY SALT_FILE

Each case writes its files into a scratch directory (results files signed
with the build's salt, as the program writes them), runs the program and
checks its exit status and what it printed.
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

from outputs_e2e import Failure, check, salt_of, RESULTS_TEMPLATE

# A name that would set the window title and clear the screen if printed raw.
HOSTILE = "\x1b]0;TT\x07\x1b[2J"
HOSTILE_SHOWN = "\\x1b]0;TT\\x07\\x1b[2J"
INTEGER_FIGURE = "2029.0"


class Scratch:
    def __init__(self, binary, salt):
        self.dir = tempfile.mkdtemp(prefix="ombrix_stored_")
        self.binary = binary
        self.salt = salt

    def path(self, name):
        return os.path.join(self.dir, name)

    def results(self, name, replacements=()):
        """A results file the program verifies: the fixture, changed, with its checksum."""
        with open(RESULTS_TEMPLATE) as template:
            yaml = template.read().replace("@TIMESTAMP@", "20261215132721")
        yaml = yaml.replace("CPU_SORTING: .nan", "CPU_SORTING: 1003")
        yaml = yaml.replace("CPU_INTEGER_MATH: 1234.5678", "CPU_INTEGER_MATH: " + INTEGER_FIGURE)
        for old, new in replacements:
            check(old in yaml, "the fixture has no %r" % old)
            yaml = yaml.replace(old, new)
        checksum = hashlib.sha1((yaml + self.salt).encode()).hexdigest().upper()
        with open(self.path(name), "w") as out:
            out.write(yaml + "\nChecksum: " + checksum)
        return self.path(name)

    def evidence(self, name, runs, verdicts=("clean",)):
        """Unsigned evidence of the integer test's runs, as written before signing."""
        document = {"schema_version": 1, "tests": [{"number": 0, "verdicts": list(verdicts), "iterations": runs}]}
        self.text(name + ".json", json.dumps(document))

    def text(self, name, contents):
        with open(self.path(name), "w") as out:
            out.write(contents)

    def run(self, *args):
        return subprocess.run([self.binary, *args], capture_output=True, timeout=60, cwd=self.dir)

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def no_controls(output, what):
    check(b"\x1b" not in output and b"\x07" not in output, "%s holds raw controls: %r" % (what, output))


# --verify: (what, files to make, name given, status, standard output, part of standard error)
VERIFY_CASES = [
    ("a hostile name of a file that is not a results file",
     lambda s: s.text(HOSTILE + "not.ox", "not a results file\n"), HOSTILE + "not.ox", 2, "",
     "No checksum line in '%s'" % (HOSTILE_SHOWN + "not.ox")),
    ("a hostile name of a file that is not there", lambda s: None, HOSTILE + "gone.ox", 2, "",
     "Cannot read results file '%s': No such file or directory" % (HOSTILE_SHOWN + "gone.ox")),
    ("no evidence", lambda s: s.results("r.ox"), "r.ox", 0, "checksum OK\n", ""),
    ("evidence that is a link to itself",
     lambda s: (s.results("r.ox"), os.symlink("r.ox.json", s.path("r.ox.json"))), "r.ox", 1,
     "checksum OK\nevidence not used: cannot read 'r.ox.json': Too many levels of symbolic links\n", ""),
    ("evidence that is a link to nothing",
     lambda s: (s.results("r.ox"), os.symlink("gone.json", s.path("r.ox.json"))), "r.ox", 1,
     "checksum OK\nevidence not used: cannot read 'r.ox.json': a link to a file that does not exist\n", ""),
    ("evidence that is a directory", lambda s: (s.results("r.ox"), os.mkdir(s.path("r.ox.json"))), "r.ox", 1,
     "checksum OK\nevidence not used: cannot read 'r.ox.json': Is a directory\n", ""),
    ("unsigned evidence whose runs make the figure",
     lambda s: (s.results("r.ox"), s.evidence("r.ox", [2028, 2029, 2030])), "r.ox", 0,
     "checksum OK\nevidence unsigned\n", ""),
    ("unsigned evidence whose runs do not make the figure",
     lambda s: (s.results("r.ox"), s.evidence("r.ox", [6000, 6001, 6002, 6003, 6004])), "r.ox", 1,
     "checksum OK\nevidence not used: 'r.ox.json' does not explain its results file: the runs of Integer Math "
     "average 6002, the results file has 2029\n", ""),
    ("evidence with NaN",
     lambda s: (s.results("r.ox"), s.text("r.ox.json", '{"schema_version": 1, "tests": [{"number": 0, '
                                                       '"iterations": [NaN]}]}')), "r.ox", 1,
     "checksum OK\nevidence not used: 'r.ox.json' is not JSON: NaN at line 1, column 62 is not a number JSON "
     "can hold\n", ""),
]


def verify(s):
    for what, make, name, status, out, err in VERIFY_CASES:
        for entry in os.listdir(s.dir):
            target = s.path(entry)
            if os.path.isdir(target) and not os.path.islink(target):
                shutil.rmtree(target)
            else:
                os.remove(target)
        make(s)
        done = s.run("--verify", name)
        said = (done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace"))
        check(done.returncode == status, "%s: exit %d, said %r" % (what, done.returncode, said))
        check(said[0] == out, "%s: printed %r" % (what, said[0]))
        check(err in said[1] and (err or not said[1]), "%s: standard error %r" % (what, said[1]))
        no_controls(done.stdout + done.stderr, what)


def compare_json(s, *files):
    done = s.run("--compare", *files, "--json", "-")
    check(done.returncode == 0, "--compare --json: exit %d, %r" % (done.returncode, done.stderr))
    return json.loads(done.stdout), done


def evidence_that_does_not_explain(s):
    """Runs of 6000 beside a figure of 2029, unsigned: left out, with the reason, everywhere."""
    s.results("a.ox")
    s.results("b.ox")
    s.evidence("b.ox", [6000, 6001, 6002, 6003, 6004])
    document, done = compare_json(s, "a.ox", "b.ox")
    later = document["files"][1]
    check(later["evidence"] is False and later["evidence_signature"] is None, "evidence used: %r" % later)
    check("does not explain its results file: the runs of Integer Math average 6002" in later["evidence_left_out"],
          "reason: %r" % later["evidence_left_out"])
    check(b"evidence left out: 'b.ox.json' does not explain" in done.stderr, "stderr: %r" % done.stderr)
    integer = document["rows"][1]
    check(integer["verdicts"][1] is None and integer["marks"][1] == "", "integer row: %r" % integer)
    check(integer["estimates"][1]["spread_unknown"] is True, "estimate: %r" % integer["estimates"][1])
    table = s.run("--compare", "a.ox", "b.ox").stdout.decode()
    check("#2 verified, evidence left out" in table, "table header:\n" + table)


def unsigned_evidence_is_marked(s):
    s.results("a.ox")
    s.results("b.ox")
    s.evidence("b.ox", [2028, 2029, 2030], verdicts=("noisy",))
    document, done = compare_json(s, "a.ox", "b.ox")
    later = document["files"][1]
    check(later["evidence"] is True and later["evidence_signature"] == "unsigned", "file: %r" % later)
    check(document["rows"][1]["marks"][1] == "~U", "marks: %r" % document["rows"][1]["marks"])
    check(document["rows"][2]["marks"][1] == "", "a test the evidence does not name is marked")
    # With --json on standard output the table goes to standard error: only it.
    check(b"evidence left out" not in done.stderr, "stderr: %r" % done.stderr)
    table = s.run("--compare", "a.ox", "b.ox").stdout.decode()
    check("#2 verified, evidence unsigned" in table, "table header:\n" + table)
    check("U from an unsigned evidence file" in table, "legend:\n" + table)


def same_file_and_other_version(s):
    s.results("a.ox")
    os.symlink("a.ox", s.path("link.ox"))
    s.results("old.ox", [("  Major: 10", "  Major: 9"), ("  Minor: 1", "  Minor: 2")])
    document, _ = compare_json(s, "a.ox", "link.ox", "old.ox")
    check([f["same_file_as"] for f in document["files"]] == [None, 1, None], "same_file_as: %r" % document["files"])
    check([f["version"] for f in document["files"]] == ["10.1 build 1004", "10.1 build 1004", "9.2 build 1004"],
          "versions: %r" % [f["version"] for f in document["files"]])
    check(document["notes"] == ["#2 is the same file as #1.",
                                "The files were written by different versions of the program (#1 10.1 build 1004, "
                                "#2 10.1 build 1004, #3 9.2 build 1004): a test may have changed between them."],
          "notes: %r" % document["notes"])
    table = s.run("--compare", "a.ox", "link.ox", "old.ox").stdout.decode()
    for note in document["notes"]:
        check("Note: " + note + "\n" in table, "table lacks %r:\n%s" % (note, table))
    twice = s.run("--compare", "a.ox", "a.ox").stdout.decode()
    check("Note: #2 is the same file as #1.\n" in twice, "the same name twice:\n" + twice)


def controls_in_json(s):
    """C1 and bidirectional controls in a file's texts reach the JSON as \\u escapes."""
    hostile = "ARM A\\u009b31mB\\u202eC\\u2066D\\u2028E\\x7fF 4 Core 1500 MHz"
    s.results("a.ox", [("Processor: ARM Cortex-A9 4 Core 1500 MHz", 'Processor: "%s"' % hostile)])
    s.results("b.ox")
    document, done = compare_json(s, "a.ox", "b.ox")
    for raw in ("\u009b", "\u202e", "\u2066", "\u2028", "\x7f"):
        check(raw.encode() not in done.stdout, "raw %r in the JSON" % raw)
    for escape in (b"\\u009b", b"\\u202e", b"\\u2066", b"\\u2028", b"\\u007f"):
        check(escape in done.stdout, "no %r in the JSON" % escape)
    name = document["files"][0]["machine"]["processor_name"]
    check(name == "A\u009b31mB\u202eC\u2066D\u2028E\x7fF", "read back as %r" % name)


CASES = [verify, evidence_that_does_not_explain, unsigned_evidence_is_marked, same_file_and_other_version,
         controls_in_json]


def main():
    binary, salt_file = os.path.abspath(sys.argv[1]), sys.argv[2]
    salt = salt_of(salt_file)
    failed = 0
    for case in CASES:
        scratch = Scratch(binary, salt)
        try:
            case(scratch)
            print("ok: %s" % case.__name__)
        except (Failure, KeyError, ValueError) as failure:
            # A key missing from the JSON, or output that is none, fails the case too.
            print("FAILED: %s: %s: %s" % (case.__name__, type(failure).__name__, failure))
            failed += 1
        finally:
            scratch.close()
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
