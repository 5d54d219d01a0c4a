#!/usr/bin/env python3
"""Real soaks of ombrix.

Usage: soak_real.py cgroup|interrupt|minute BINARY [EMULATOR...]

cgroup     a real slow-down: a one-minute soak (-d 1, one worker on
           processor 0) inside a control group of its own, whose processor
           quota this script lowers from all it uses to 60% of it 24 s into
           the soak (cpu.cfs_quota_us
           on cgroup v1, cpu.max on v2). The summary must place the start of
           the slow-down within one run of that moment, give sustained/burst
           within 5% of 0.6, and name the cause as a fall in speed without a
           clock change. A soak whose runs show a phase of the machine's own
           (a run before the quota, or one of the sustained runs, more than
           5% from its level) is run again, up to three times, every attempt
           printed; skipped (77) when every one had such a phase, where no
           control group can be written, or when others keep the machine busy.
interrupt  a ten-minute soak stopped by SIGINT once its second run is over:
           it ends after the run under way (if one began) with exit status
           130, the summary says it is partial, and the soak file holds what
           ran, marked partial, and passes --verify.
minute     a one-minute soak (-d 1) writes its soak file, which --verify
           passes and --report draws; with EMULATOR (a cross build under
           qemu-user) the program runs under it.
"""

import glob
import shutil
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
QUOTA_SHARE = 0.6
SOAK_MINUTES = 1
QUOTA_AT_S = 24
SHARE_TOLERANCE = 0.05
ATTEMPTS = 3
# A run this far from its neighbours' level is a phase of the machine.
PHASE_SHARE = 0.05
PERIOD_US = 100000
BUSY_LIMIT_PERCENT = 10.0
# One worker on one processor: on a machine whose processors share a core
# or a host's time, two workers under a quota of 60% of both do more than
# 60% of what they did unlimited (each runs faster while the other waits),
# and the figure would not follow the quota.
SOAK_CPUS = [0]
HIDDEN_CAUSE = "the processors' speed fell without a clock change: a host or a quota"


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def soak_document(path):
    text = open(path, encoding="utf-8").read()
    check("\nChecksum: " in text, f"{path} has no checksum line")
    return json.loads(text[:text.rfind("\nChecksum: ")])


FOLDERS = []


def scratch_folder():
    folder = tempfile.mkdtemp(prefix="ombrix-soak-")
    FOLDERS.append(folder)
    return folder


def soak_files(folder):
    return sorted(glob.glob(os.path.join(folder, "SOAK_*.json")))


def others_busy_percent(seconds=2.0):
    def times():
        fields = open("/proc/stat").readline().split()[1:]
        values = [int(v) for v in fields]
        return sum(values[:3]) + sum(values[5:7]), sum(values[:8])
    busy0, total0 = times()
    time.sleep(seconds)
    busy1, total1 = times()
    return 100.0 * (busy1 - busy0) / max(total1 - total0, 1)


# ---- a control group this script may write ----

class ControlGroup:
    """A folder of its own under the cpu controller, v1 or v2."""

    def __init__(self):
        name = f"ombrix-soak-{os.getpid()}"
        v1 = "/sys/fs/cgroup/cpu"
        v2 = "/sys/fs/cgroup"
        if os.path.exists(os.path.join(v1, "cpu.cfs_quota_us")):
            self.version, parent = 1, v1
        elif "cpu" in open_or_empty(os.path.join(v2, "cgroup.controllers")).split():
            self.version, parent = 2, v2
        else:
            raise Skip("no cgroup cpu controller: neither /sys/fs/cgroup/cpu (v1) nor cpu in "
                       "/sys/fs/cgroup/cgroup.controllers (v2)")
        self.path = os.path.join(parent, name)
        try:
            os.mkdir(self.path)
        except OSError as error:
            raise Skip(f"cannot make the control group {self.path}: {error.strerror}")
        if self.version == 2:
            try:
                with open(os.path.join(parent, "cgroup.subtree_control"), "w") as control:
                    control.write("+cpu")
            except OSError:
                pass

    def limit(self, share, cpus):
        quota = int(share * cpus * PERIOD_US)
        if self.version == 1:
            write(os.path.join(self.path, "cpu.cfs_period_us"), str(PERIOD_US))
            write(os.path.join(self.path, "cpu.cfs_quota_us"), str(quota))
        else:
            write(os.path.join(self.path, "cpu.max"), f"{quota} {PERIOD_US}")

    def remove(self):
        for _ in range(50):
            try:
                os.rmdir(self.path)
                return
            except OSError:
                time.sleep(0.1)


def open_or_empty(path):
    try:
        return open(path).read()
    except OSError:
        return ""


def write(path, text):
    with open(path, "w") as file:
        file.write(text)


def soak_under_quota(binary):
    """One soak whose quota is lowered at QUOTA_AT_S: what it said, and when
    the quota fell."""
    group = ControlGroup()
    folder = scratch_folder()
    try:
        command = ('echo $$ > "$1/cgroup.procs" && exec "$2" --soak ' + str(SOAK_MINUTES) +
                   ' -d 1 --cpus "$4" --out "$3" --json "$3/summary.json"')
        soak = subprocess.Popen(["sh", "-c", command, "sh", group.path, binary, folder,
                                 ",".join(map(str, SOAK_CPUS))],
                                cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # The heading comes just before the soak's second 0 (after what the
        # idle check and the machine's description may have said).
        said = []
        while not said or not said[-1].startswith("Soak: "):
            said.append(soak.stderr.readline())
            check(said[-1] != "", f"no heading before the soak ended: {said}")
        heading = "".join(said)
        began = time.time()
        time.sleep(max(0.0, began + QUOTA_AT_S - time.time()))
        group.limit(QUOTA_SHARE, len(SOAK_CPUS))
        limited_at = time.time()
        out, err = soak.communicate(timeout=400)
        err = heading + err
    finally:
        group.remove()
    check(soak.returncode == 0, f"the soak exited {soak.returncode}: {err}")
    files = soak_files(folder)
    check(len(files) == 1, f"one soak file expected, found {files}")
    document = soak_document(files[0])
    summary = json.load(open(os.path.join(folder, "summary.json")))
    others = [s["other_percent"] for s in document["samples"] if s.get("other_percent") is not None]
    if others and statistics.mean(others) > BUSY_LIMIT_PERCENT:
        raise Skip(f"others used {statistics.mean(others):.0f}% of the machine during the soak")
    print(out)
    print("runs (start: figure): " +
          " ".join(f"{run['start_seconds']:.0f}s: {run.get('value') or 0:.1f}" for run in document["runs"]))
    return document, summary, limited_at - document["started_unix_seconds"]


def unsteady(figures, centre):
    """How far the farthest of `figures` lies from `centre`, as a share."""
    return max(abs(f / centre - 1) for f in figures) if figures and centre else 0.0


def cgroup(binary):
    busy = others_busy_percent()
    if busy > BUSY_LIMIT_PERCENT:
        raise Skip(f"others use {busy:.0f}% of the machine: a slow-down of the soak's own would not show")
    # The processors of a virtual machine change speed in phases that no
    # quota explains (on this one by up to 40%, for a run or for minutes).
    # A soak whose own runs show such a phase, before the quota or among
    # the sustained runs, cannot show what the quota did: it is run again,
    # and when every attempt had one the case is skipped with the figures.
    phases = []
    for attempt in range(1, ATTEMPTS + 1):
        document, summary, truth = soak_under_quota(binary)
        runs = document["runs"]
        duration = document["settings"]["duration_seconds"]
        starts = [run["start_seconds"] for run in runs]
        run_period = statistics.median(b - a for a, b in zip(starts, starts[1:]))
        began_at = summary["slowdown_began_seconds"]
        share = summary["sustained_share"]
        burst = summary["burst"]
        before = [run["value"] or 0 for run in runs if run["start_seconds"] + duration < truth]
        sustained = [run["value"] or 0 for run in runs[-summary["sustained_runs"]:]]
        moved_before = unsteady(before, burst)
        moved_after = unsteady(sustained, statistics.median(sustained))
        print(f"attempt {attempt}: quota lowered to {QUOTA_SHARE:.0%} of what the soak used at {truth:.1f} s; "
              f"runs every {run_period:.1f} s ({len(starts)} runs); slow-down placed at {began_at} s; "
              f"sustained/burst {share:.3f} ({share / QUOTA_SHARE:.3f} of the quota's ratio); "
              f"cause: {summary['cause']}; the runs before the quota within {moved_before:.1%} of the burst, "
              f"the sustained runs within {moved_after:.1%} of their median")
        if moved_before > PHASE_SHARE or moved_after > PHASE_SHARE:
            phases.append(f"attempt {attempt}: {moved_before:.0%} before the quota, {moved_after:.0%} after")
            continue
        check(began_at is not None, "no slow-down found")
        check(abs(began_at - truth) <= run_period, f"slow-down at {began_at} s, the quota at {truth:.1f} s: more "
                                                   f"than one run ({run_period:.1f} s) apart")
        check(abs(share / QUOTA_SHARE - 1) <= SHARE_TOLERANCE,
              f"sustained/burst {share:.3f} is not within {SHARE_TOLERANCE:.0%} of {QUOTA_SHARE}")
        check(summary["cause"] == HIDDEN_CAUSE, f"cause {summary['cause']!r}")
        check(summary["cause_kind"] == "hidden", f"cause_kind {summary['cause_kind']!r}")
        return
    raise Skip("the machine's own speed moved by more than " + f"{PHASE_SHARE:.0%} within every soak (" +
               "; ".join(phases) + "): a quota's slow-down cannot be told from it here")


def interrupt(binary):
    folder = scratch_folder()
    # As from a terminal: a job started in the background of a shell would
    # have SIGINT ignored, and keep ignoring it.
    soak = subprocess.Popen([binary, "--soak", "10", "-d", "1", "--out", folder], cwd=folder,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    # Read unbuffered, line by line, so that nothing read is lost to communicate().
    lines = []
    while sum(line.startswith(b"run ") for line in lines) < 2:
        lines.append(soak.stdout.readline())
        if lines[-1] == b"":
            raise Failure(f"the soak ended early: {soak.stderr.read()}")
    soak.send_signal(signal.SIGINT)
    rest, err = soak.communicate(timeout=120)
    out = (b"".join(lines) + rest).decode()
    err = err.decode()
    print(out)
    check(soak.returncode == 130, f"exit status {soak.returncode}, not 130: {err}")
    check("Stopping after the current run" in err, f"the stop was not acknowledged: {err}")
    check("  partial: stopped after " in out, f"the summary does not say it is partial: {out}")
    # The signal lands in the third run, or just before it starts.
    runs = [line for line in out.splitlines() if line.startswith("run ")]
    check(len(runs) in (2, 3), f"the run under way is kept, nothing after it: {runs}")
    files = soak_files(folder)
    check(len(files) == 1, f"one soak file expected, found {files}")
    document = soak_document(files[0])
    check(document["partial"] is True and len(document["runs"]) == len(runs),
          "the soak file holds the runs made, partial")
    verified = subprocess.run([binary, "--verify", files[0]], capture_output=True, text=True)
    check(verified.returncode == 0 and verified.stdout == "soak file checksum OK\n", f"--verify: {verified.stdout}")


def minute(binary, emulator):
    folder = scratch_folder()
    program = emulator + [binary]
    done = subprocess.run(program + ["--soak", "1", "-d", "1", "--out", folder], cwd=folder, capture_output=True,
                          text=True, timeout=900)
    print(done.stdout)
    check(done.returncode == 0, f"the soak exited {done.returncode}: {done.stderr}")
    files = soak_files(folder)
    check(len(files) == 1, f"one soak file expected, found {files}")
    document = soak_document(files[0])
    check(len(document["runs"]) >= 2 and len(document["samples"]) >= 60,
          f"{len(document['runs'])} runs and {len(document['samples'])} samples in a minute")
    verified = subprocess.run(program + ["--verify", files[0]], capture_output=True, text=True, cwd=folder)
    check(verified.returncode == 0 and verified.stdout == "soak file checksum OK\n", f"--verify: {verified.stdout}")
    if emulator:
        return  # the report needs the host's chart library only; its drawing is the browser test's
    page = os.path.join(folder, "soak.html")
    drawn = subprocess.run(program + ["--report", page, files[0]], capture_output=True, text=True, cwd=folder)
    check(drawn.returncode == 0 and "soak-timeline" in open(page).read(), f"--report: {drawn.stderr}")


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    scenario, binary, emulator = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3:]
    try:
        if scenario == "cgroup":
            cgroup(binary)
        elif scenario == "interrupt":
            interrupt(binary)
        elif scenario == "minute":
            minute(binary, emulator)
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except Skip as reason:
        print(f"skipped: {reason}")
        return SKIPPED
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        for folder in FOLDERS:
            shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
