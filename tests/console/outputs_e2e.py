#!/usr/bin/env python3
"""Where the program's outputs go, with real files, devices, FIFOs, pipes,
file-size limits and signals: --json, --report and standard output.

Usage: outputs_e2e.py BINARY SALT_FILE

Each case runs the real program in a scratch directory and checks its exit
status, what it said and what is left in the directory. The devices are made
in the scratch directory (mknod, as root; without it those cases are
skipped), so a fault never replaces the machine's own /dev/null.
"""

import os
import re
import hashlib
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RESULTS_TEMPLATE = os.path.join(HERE, "..", "fixtures", "results", "results_file.yaml")
FIGURES = {"CPU_SORTING: .nan": "CPU_SORTING: 1003", "CPU_ENCRYPTION: .inf": "CPU_ENCRYPTION: 1004",
           "CPU_COMPRESSION: -.inf": "CPU_COMPRESSION: 1005"}
NULL_DEVICE = (1, 3)
FULL_DEVICE = (1, 7)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def salt_of(salt_file):
    with open(salt_file) as source:
        return re.search(r'R"ombrix_salt\((.*)\)ombrix_salt"', source.read()).group(1)


def write_results_file(path, salt):
    """A results file the program verifies: the fixture with its checksum."""
    with open(RESULTS_TEMPLATE) as template:
        yaml = template.read().replace("@TIMESTAMP@", "20261215132721")
    for old, new in FIGURES.items():
        yaml = yaml.replace(old, new)
    checksum = hashlib.sha1((yaml + salt).encode()).hexdigest().upper()
    with open(path, "w") as out:
        out.write(yaml + "\nChecksum: " + checksum)


class Scratch:
    def __init__(self, binary, salt):
        self.dir = tempfile.mkdtemp(prefix="ombrix_outputs_")
        self.binary = binary
        for name in ("a.ox", "b.ox"):
            write_results_file(self.path(name), salt)
        self.inputs = {name: self.read(name) for name in ("a.ox", "b.ox")}

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def entries(self):
        return sorted(os.listdir(self.dir))

    def temporaries(self):
        return [name for name in self.entries() if ".tmp" in name]

    def device(self, name, numbers):
        os.mknod(self.path(name), 0o666 | stat.S_IFCHR, os.makedev(*numbers))
        return self.path(name)

    def run(self, args, stdout=subprocess.PIPE, prefix=(), timeout=120):
        result = subprocess.run(list(prefix) + [self.binary] + args, cwd=self.dir, stdout=stdout,
                                stderr=subprocess.PIPE, timeout=timeout)
        return result.returncode, result.stdout or b"", result.stderr.decode(errors="replace")

    def inputs_intact(self):
        for name, contents in self.inputs.items():
            check(self.read(name) == contents, "%s was changed" % name)

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def is_char_device(path):
    return stat.S_ISCHR(os.lstat(path).st_mode)


# Outputs that are not regular files are written into, or refused; never
# replaced by a file.
def non_regular_targets(s):
    if os.geteuid() != 0:
        print("skipped: making devices needs root")
        return
    null = s.device("null", NULL_DEVICE)
    full = s.device("full", FULL_DEVICE)
    status, out, err = s.run(["--compare", "a.ox", "b.ox", "--json", null])
    check(status == 0 and is_char_device(null), "--json null: %d %s" % (status, err))
    status, out, err = s.run(["--report", full, "a.ox", "b.ox"])
    check(status == 1 and "No space left on device" in err, "--report full: %d %s" % (status, err))
    check(is_char_device(full), "the device was replaced")
    check(s.temporaries() == [], "temporary files left: %r" % s.temporaries())

    # Standard output under another name (/dev/stdout is such a link):
    # the document comes on the pipe, the table on standard error.
    os.symlink("/proc/self/fd/1", s.path("stdout-link"))
    status, out, err = s.run(["--compare", "a.ox", "b.ox", "--json", s.path("stdout-link")])
    check(status == 0 and out.startswith(b"{") and "Geometric mean" in err, "--json stdout-link: %d %r" % (status, out[:80]))
    check(os.path.islink(s.path("stdout-link")), "the link was replaced")

    fifo = s.path("fifo")
    os.mkfifo(fifo)
    status, out, err = s.run(["--compare", "a.ox", "b.ox", "--json", fifo])
    check(status == 1 and "no process reads the FIFO" in err, "--json fifo without reader: %d %s" % (status, err))
    received = []
    reader = threading.Thread(target=lambda: received.append(open(fifo, "rb").read()))
    reader.start()
    time.sleep(0.2)
    status, out, err = s.run(["--compare", "a.ox", "b.ox", "--json", fifo])
    reader.join(10)
    check(status == 0 and received and received[0].startswith(b"{"), "--json fifo: %d %s" % (status, err))
    check(stat.S_ISFIFO(os.lstat(fifo).st_mode), "the FIFO was replaced")

    status, out, err = s.run(["--compare", "a.ox", "b.ox", "--json", s.dir])
    check(status == 2 and "Is a directory" in err, "--json directory: %d %s" % (status, err))
    # A file of another user is not given to this one by replacing it.
    with open(s.path("theirs.json"), "w") as theirs:
        theirs.write("theirs")
    os.chown(s.path("theirs.json"), 65534, 65534)
    status, out, err = s.run(["--compare", "a.ox", "b.ox", "--json", s.path("theirs.json")])
    check(status == 2 and "belongs to another user" in err, "--json theirs.json: %d %s" % (status, err))
    check(os.stat(s.path("theirs.json")).st_uid == 65534, "another user's file was replaced")
    s.inputs_intact()


# An output that is one of the inputs, their evidence, or looks like a
# results file is refused before anything is written.
def outputs_over_inputs(s):
    with open(s.path("a.ox.json"), "w") as evidence:
        evidence.write('{"schema_version": 1, "tests": []}')
    os.link(s.path("a.ox"), s.path("report.html"))
    evidence_before = s.read("a.ox.json")
    cases = [
        # OUT forgotten: the first results file is taken for it.
        (["--report", "a.ox", "b.ox"], "a name ending in .ox is kept for results files"),
        (["--compare", "a.ox", "b.ox", "--json", "b.ox"], "it is the input 'b.ox'"),
        (["--compare", "a.ox", "b.ox", "--json", "a.ox.json"], "it is the evidence of the input 'a.ox'"),
        (["--compare", "a.ox", "b.ox", "--json", "b.ox.json"], "kept for the evidence beside results files"),
        (["--report", "report.html", "a.ox", "b.ox"], "it is the input 'a.ox'"),
        (["--compare", "a.ox", "b.ox", "--json", "new.json", "--report", "new.json"], "the same output"),
        (["--test", "integer", "-d", "1", "--json", "BL_20261215132721.ox"], "kept for results files"),
        (["--compare", "a.ox", "b.ox", "--json", "x.json", "--json", "y.json"], "option '--json' given twice"),
    ]
    for args, reason in cases:
        status, out, err = s.run(args)
        check(status == 2 and reason in err, "%r: %d %s" % (args, status, err))
        check(out == b"", "%r printed %r" % (args, out[:80]))
    s.inputs_intact()
    check(s.read("a.ox.json") == evidence_before, "the evidence file was changed")
    check("new.json" not in s.entries() and "x.json" not in s.entries(), "an output was written: %r" % s.entries())
    check(not any(name.startswith("BL_") for name in s.entries()), "a results-file name was written")


# Standard output that cannot take what it is given fails the command.
def standard_output_errors(s):
    cases = [
        ["--compare", "a.ox", "b.ox"],
        ["--compare", "a.ox", "b.ox", "--json", "-"],
        ["--report", "r.html", "a.ox", "b.ox"],
        ["--verify", "a.ox"],
        ["--help"],
    ]
    for args in cases:
        with open("/dev/full", "wb") as full:
            status, out, err = s.run(args, stdout=full)
        check(status == 1 and "standard output could not be written: No space left on device" in err,
              "%r > /dev/full: %d %s" % (args, status, err))
        # A closed pipe: ended quietly by SIGPIPE, or with a message; never 0.
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            status, out, err = s.run(args, stdout=write_end)
        finally:
            os.close(write_end)
        check(status in (1, -signal.SIGPIPE), "%r | closed pipe: %d %s" % (args, status, err))
        ignoring = subprocess.run([sys.executable, "-c", "import os, signal, sys; "
                                   "signal.signal(signal.SIGPIPE, signal.SIG_IGN); r, w = os.pipe(); os.close(r); "
                                   "os.dup2(w, 1); os.execv(sys.argv[1], sys.argv[1:])", s.binary] + args,
                                  cwd=s.dir, stderr=subprocess.PIPE, timeout=60)
        check(ignoring.returncode == 1 and b"Broken pipe" in ignoring.stderr,
              "%r | closed pipe, SIGPIPE ignored: %d %r" % (args, ignoring.returncode, ignoring.stderr))


# Under a file-size limit a write fails with EFBIG and a message, and no
# temporary file is left; a run still prints its result.
def file_size_limit(s):
    limit = ["prlimit", "--fsize=1500"]
    for args, name in [(["--compare", "a.ox", "b.ox", "--json", "big.json"], "big.json"),
                       (["--report", "big.html", "a.ox", "b.ox"], "big.html"),
                       (["--test", "integer", "-d", "1", "-p", "1", "--json", "ev.json"], "ev.json")]:
        status, out, err = s.run(args, prefix=limit)
        check(status == 1 and "File too large" in err, "%r: %d %s" % (args, status, err))
        check(name not in s.entries() and s.temporaries() == [], "%r left %r" % (args, s.entries()))
    check(out.startswith(b"Integer Math: "), "the test's result was not printed: %r" % out)


# A stop asked for while a page is being written: the page is finished (or
# its temporary file removed), never left half-way, and the status says
# the program was interrupted. strace holds the write's fsync for a while.
def signal_during_write(s):
    if shutil.which("strace") is None:
        print("skipped: no strace")
        return
    for sig, args, name in [(signal.SIGINT, ["--report", "page.html", "a.ox", "b.ox"], "page.html"),
                            (signal.SIGTERM, ["--compare", "a.ox", "b.ox", "--json", "c.json"], "c.json")]:
        traced = subprocess.Popen(["strace", "-f", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                                   "inject=fsync:delay_enter=1500000", s.binary] + args,
                                  cwd=s.dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.time() + 20
        while not s.temporaries() and traced.poll() is None and time.time() < deadline:
            time.sleep(0.01)
        check(s.temporaries(), "no temporary file was seen for %r" % args)
        program = [pid for pid in os.listdir("/proc") if pid.isdigit() and child_of(int(pid), traced.pid)]
        check(program, "the traced program was not found")
        os.kill(int(program[0]), sig)
        status = traced.wait(30)
        err = traced.stderr.read().decode(errors="replace")
        check(status == 130, "%r after %s: %d %s" % (args, sig.name, status, err))
        check(s.temporaries() == [], "temporary files left: %r" % s.temporaries())
        check(name in s.entries(), "%s was not finished" % name)


def child_of(pid, parent):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return int(f.read().rsplit(")", 1)[1].split()[1]) == parent
    except (OSError, IndexError, ValueError):
        return False


CASES = [non_regular_targets, outputs_over_inputs, standard_output_errors, file_size_limit, signal_during_write]


def main():
    binary, salt_file = os.path.abspath(sys.argv[1]), sys.argv[2]
    salt = salt_of(salt_file)
    failed = 0
    for case in CASES:
        scratch = Scratch(binary, salt)
        try:
            case(scratch)
            print("ok: %s" % case.__name__)
        except Failure as failure:
            print("FAILED: %s: %s" % (case.__name__, failure))
            failed += 1
        finally:
            scratch.close()
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
