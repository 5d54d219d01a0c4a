#!/usr/bin/env python3
"""Real runs of ombrix and the evidence they leave.

Usage: real_runs.py quiet|noisy|sidecar|starved BINARY

quiet    --test integer -d 1 -i 3: on a machine nobody else is using, every
         run is "clean". When others' load or steal shows in the evidence the
         machine was not quiet and the test is skipped (exit 77).
noisy    the same run with a busy process of the test's own on every
         processor (started and killed here): the test is "noisy".
sidecar  -r 1 -d 1 into a scratch folder: the sidecar beside the results
         file parses, names it, and holds every processor test; --json FILE
         holds the same tests.
starved  --test integer -d 1 -p 1 with eight descriptors at most: the
         probes that could not be read are said (the machine's once on
         standard error, the load's in the evidence) and the run is
         "unverified", never "clean".
"""

import glob
import json
import os
import signal
import subprocess
import sys
import tempfile

SKIPPED = 77
NOISE_LIMIT_PERCENT = 5.0  # the verdicts' own limit for others' load and steal
RUN_LIMIT_S = 600


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run_ombrix(binary, words, folder):
    done = subprocess.run([binary] + words, cwd=folder, capture_output=True, text=True, timeout=RUN_LIMIT_S)
    check(done.returncode == 0, f"ombrix {' '.join(words)} exited {done.returncode}: {done.stderr}")
    return done


def integer_test_document(binary, folder):
    done = run_ombrix(binary, ["--test", "integer", "-d", "1", "-i", "3", "--json", "-"], folder)
    document = json.loads(done.stdout)
    check(document["schema_version"] == 1, "schema_version is not 1")
    check(document["results_file"] is None, "a --test run names a results file")
    tests = document["tests"]
    check(len(tests) == 1 and tests[0]["number"] == 0, f"expected test 0 alone, got {tests}")
    test = tests[0]
    check(len(test["iterations"]) == 3, "three iterations expected")
    check(set(test["spread"]) == {"median", "minimum", "maximum", "cv_percent"}, "spread incomplete")
    runs = test["evidence"]["runs"]
    check(len(runs) == 3 and all(run["span"] == "workers" for run in runs), "every run covers the workers' span")
    check(all(len(run["worker_shares"]) == os.cpu_count() for run in runs), "a share per worker")
    return test


def quiet(binary, folder):
    test = integer_test_document(binary, folder)
    disturbed = [run for run in test["evidence"]["runs"]
                 if run.get("other_load_percent", 0) > NOISE_LIMIT_PERCENT
                 or run.get("steal_percent", 0) > NOISE_LIMIT_PERCENT]
    if disturbed:
        print(f"the machine was not quiet (others' load in {len(disturbed)} of 3 runs): skipped")
        return SKIPPED
    # A processor that alternates between fast and slow phases by itself (a
    # virtual machine's host) spreads three quiet runs beyond the limit: the
    # verdict is then right, but says nothing about the load probes.
    reasons = test["evidence"]["reasons"]
    if reasons and all("coefficient of variation" in reason for reason in reasons):
        print(f"the processor itself was not steady ({reasons[0]}): skipped")
        return SKIPPED
    check(test["verdicts"] == ["clean"], f"a quiet run judged {test['verdicts']}: {reasons}")
    return 0


def noisy(binary, folder):
    busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(os.cpu_count())]
    try:
        test = integer_test_document(binary, folder)
    finally:
        for process in busy:
            process.send_signal(signal.SIGKILL)
            process.wait()
    check("noisy" in test["verdicts"], f"a disturbed run judged {test['verdicts']}")
    lowest = min(run["lowest_worker_share_percent"] for run in test["evidence"]["runs"])
    check(lowest < 95, f"workers that shared their processors got {lowest}%")
    return 0


def sidecar(binary, folder):
    run_ombrix(binary, ["-r", "1", "-d", "1", "--json", "run.json"], folder)
    results = glob.glob(os.path.join(folder, "BL_*.ox"))
    check(len(results) == 1, f"one results file expected, found {results}")
    name = os.path.basename(results[0])
    with open(results[0] + ".json") as file:
        document = json.load(file)
    check(document["schema_version"] == 1, "schema_version is not 1")
    check(document["results_file"] == name, f"the sidecar names {document['results_file']}, not {name}")
    check(document["program"]["version"], "no program version")
    check(document["machine"]["logical_processors"] == os.cpu_count(), "machine description missing")
    check(isinstance(document["cpu_tresk"], float) and document["memory_tresk"] is None, "Tresk scores")
    numbers = [test["number"] for test in document["tests"]]
    check(numbers == list(range(9)), f"every processor test expected, got {numbers}")
    for test in document["tests"]:
        check(test["value"] is not None and test["value"] > 0, f"test {test['number']} has no value")
        check(test["verdicts"] and set(test["verdicts"]) <= {"clean", "noisy", "throttled", "reduced", "unverified"},
              f"test {test['number']} verdicts {test['verdicts']}")
        check(len(test["iterations"]) == 1 and "spread" not in test, "one iteration and no spread")
        check(len(test["evidence"]["runs"]) == 1, "one run's evidence")
    check([s["key"] for s in document["tests"][4]["sub_results"]] == ["m_CPU_enc_SHA", "m_CPU_enc_AES", "m_CPU_enc_ECDSA"],
          "encryption's sub-results")
    with open(os.path.join(folder, "run.json")) as file:
        written = json.load(file)
    check([t["number"] for t in written["tests"]] == numbers and written["results_file"] == name,
          "--json FILE holds the same run")
    verified = subprocess.run([binary, "--verify", results[0]], capture_output=True, text=True)
    check(verified.returncode == 0, "the results file no longer verifies")
    return 0


def starved(binary, folder):
    done = subprocess.run(["prlimit", "--nofile=8", binary, "--test", "integer", "-d", "1", "-p", "1", "--json", "-"],
                          cwd=folder, capture_output=True, text=True, timeout=RUN_LIMIT_S)
    check(done.returncode == 0, f"exited {done.returncode}: {done.stderr}")
    said = [line for line in done.stderr.splitlines() if "could not be fully described" in line]
    check(len(said) == 1 and "Too many open files" in said[0], f"standard error: {done.stderr}")
    test = json.loads(done.stdout)["tests"][0]
    check("unverified" in test["verdicts"] and "clean" not in test["verdicts"], f"judged {test['verdicts']}")
    reasons = test["evidence"]["reasons"]
    check(any(reason.startswith(("others' load could not be read: ", "worker 0's share could not be read: "))
              and "Too many open files" in reason for reason in reasons), f"reasons: {reasons}")
    run = test["evidence"]["runs"][0]
    check(run["unreadable"] and "unverified" in run["verdicts"], f"the run: {run}")
    return 0


SCENARIOS = {"quiet": quiet, "noisy": noisy, "sidecar": sidecar, "starved": starved}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in SCENARIOS:
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="ombrix_evidence_") as folder:
        try:
            return SCENARIOS[sys.argv[1]](os.path.abspath(sys.argv[2]), folder)
        except (Failure, KeyError, ValueError, subprocess.TimeoutExpired) as problem:
            print(f"FAILED: {problem!r}", file=sys.stderr)
            return 1


if __name__ == "__main__":
    sys.exit(main())
