#!/usr/bin/env python3
"""Real runs of ombrix and the evidence they leave.

Usage: real_runs.py quiet|noisy|sidecar|placement|moved|starved|rounds BINARY

quiet      --test integer -d 1 -i 3: on a machine nobody else is using, every
           run is "clean". When others' load or steal shows in the evidence
           the machine was not quiet and the test is skipped (exit 77).
noisy      the same run with a busy process of the test's own on every
           processor (started and killed here): the test is "noisy".
sidecar    -r 1 -d 1 into a scratch folder: the sidecar beside the results
           file parses, names it, and holds every processor test; --json FILE
           holds the same tests.
placement  --test integer -d 1 --cpus 1: every reading of every worker is
           processor 1; a processor the machine lacks is refused with exit
           status 2 before any test; --test single-thread -d 1 names where
           its worker ran, with the kind of each processor.
moved      --test single-thread -d 2 while this script moves its worker from
           one processor to another with taskset -p: the evidence has both
           processors and the migration, and the verdict is "mixed" exactly
           when the two are of different kinds.
starved    --test integer -d 1 -p 1 with eight descriptors at most: the
           probes that could not be read are said (the machine's once on
           standard error, the load's in the evidence) and the run is
           "unverified", never "clean".
rounds     -r 1 -d 1 --rounds 2 --seed 7: the settings keep the rounds and
           the seed, each round runs every test once, each figure is the
           mean of its two runs, and the file verifies.
"""

import glob
import json
import re
import os
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
NOISE_LIMIT_PERCENT = 5.0  # the verdicts' own limit for others' load and steal
RUN_LIMIT_S = 600
VERDICTS = {"clean", "noisy", "throttled", "reduced", "mixed", "unverified"}
# Reasons that tell of the processor's own speed, not of others' load.
PROCESSOR_OWN_REASONS = ("coefficient of variation", " ran on cpu",
                         "placed on different kinds")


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
    # virtual machine's host) spreads three quiet runs beyond the limit, and
    # its speed check or its workers' placement on processors of two speeds
    # tell so: the verdict is then right, but says nothing about the load
    # probes.
    reasons = test["evidence"]["reasons"]
    if reasons and all(any(sign in reason for sign in PROCESSOR_OWN_REASONS) for reason in reasons):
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
        text = file.read()
    # Signed as the results file is: the JSON text, then its checksum line.
    body, _, checksum = text.rpartition("\nChecksum: ")
    check(re.fullmatch(r"[0-9A-F]{40}\n", checksum), f"the sidecar ends with {checksum!r}")
    document = json.loads(body)
    with open(results[0]) as file:
        check(document["results_checksum"] == file.read().rpartition("\nChecksum: ")[2].strip(),
              "the sidecar does not name the results file's checksum")
    verified = subprocess.run([binary, "--verify", results[0]], capture_output=True, text=True, timeout=60)
    check(verified.returncode == 0 and verified.stdout == "checksum OK\nevidence checksum OK\n",
          f"--verify: {verified.returncode} {verified.stdout!r}")
    check(document["schema_version"] == 1, "schema_version is not 1")
    check(document["results_file"] == name, f"the sidecar names {document['results_file']}, not {name}")
    check(document["program"]["version"], "no program version")
    check(document["machine"]["logical_processors"] == os.cpu_count(), "machine description missing")
    check(isinstance(document["cpu_tresk"], float) and document["memory_tresk"] is None, "Tresk scores")
    numbers = [test["number"] for test in document["tests"]]
    check(numbers == list(range(9)), f"every processor test expected, got {numbers}")
    for test in document["tests"]:
        check(test["value"] is not None and test["value"] > 0, f"test {test['number']} has no value")
        check(test["verdicts"] and set(test["verdicts"]) <= VERDICTS,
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


def rounds(binary, folder):
    """A real run in two rounds: every test once a round, each round's order
    from the recorded seed, each figure the mean of its two runs."""
    done = run_ombrix(binary, ["-r", "1", "-d", "1", "--rounds", "2", "--seed", "7"], folder)
    results = glob.glob(os.path.join(folder, "BL_*.ox"))
    check(len(results) == 1, f"one results file expected, found {results}")
    with open(results[0] + ".json") as file:
        document = json.loads(file.read().rpartition("\nChecksum: ")[0])
    settings = document["settings"]
    check(settings["rounds"] == 2 and str(settings["seed"]) == "7" and settings["iterations"] == 1,
          f"the settings say the rounds and the seed: {settings}")
    for round_number in (1, 2):
        ran = re.findall(rf"\] (.+?) \(round {round_number}/2\)", done.stderr)
        check(sorted(set(ran)) == sorted(test["name"] for test in document["tests"]) and len(ran) == 9,
              f"round {round_number} ran every test once: {ran}")
    for test in document["tests"]:
        runs = [value for value in test["iterations"] if value]
        check(len(test["iterations"]) == 2 and runs, f"{test['name']}: two runs expected, {test['iterations']}")
        mean = sum(runs) / len(runs)
        check(abs(test["value"] - mean) <= 1e-6 * mean, f"{test['name']}: {test['value']} is not the mean {mean}")
    verified = subprocess.run([binary, "--verify", results[0]], capture_output=True, text=True, timeout=60)
    check(verified.returncode == 0, f"--verify: {verified.returncode} {verified.stdout!r}")
    return 0


def kinds_of(document):
    """The kind of each processor, by number, as the run's start grouped them."""
    return {processor["cpu"]: processor["kind"] for processor in document["machine"]["processors"]}


def only_processor_in_every_reading(document, cpu):
    test = document["tests"][0]
    for run in test["evidence"]["runs"]:
        check(run["placement"], "a run without placement")
        for placement in run["placement"]:
            check(placement["who"].startswith("worker "), f"placement of {placement['who']}")
            check([p["cpu"] for p in placement["processors"]] == [cpu], f"{placement} left processor {cpu}")
            check(placement["start_cpu"] == cpu and placement["end_cpu"] == cpu, f"{placement}")
            check(placement["readings"] >= run["samples"] >= 3, f"{placement['readings']} readings, "
                                                                 f"{run['samples']} samples")
        check([r["cpu"] for r in run["speed_check"]["after"]] == [cpu], "the speed check of the one processor")


def placement(binary, folder):
    allowed = sorted(os.sched_getaffinity(0))
    cpu = 1 if 1 in allowed else allowed[-1]
    done = run_ombrix(binary, ["--test", "integer", "-d", "1", "--cpus", str(cpu), "--json", "-"], folder)
    document = json.loads(done.stdout)
    check(document["settings"]["cpus"] == str(cpu) and document["settings"]["processes"] == 1,
          f"settings {document['settings']}")
    only_processor_in_every_reading(document, cpu)

    missing = max(7, max(allowed) + 1)
    refused = subprocess.run([binary, "--test", "integer", "--cpus", str(missing)], cwd=folder,
                             capture_output=True, text=True, timeout=60)
    check(refused.returncode == 2, f"--cpus {missing} exited {refused.returncode}")
    check(refused.stderr.startswith(f"ombrix: --cpus {missing}: processor {missing} does not exist"),
          refused.stderr)
    check(refused.stdout == "" and "Integer Math" not in refused.stderr, "a test ran")

    done = run_ombrix(binary, ["--test", "single-thread", "-d", "1", "--json", "-"], folder)
    document = json.loads(done.stdout)
    test = document["tests"][0]
    places = test["evidence"]["runs"][0]["placement"]
    check(len(places) == 1 and places[0]["who"] == "worker 0", f"placement {places}")
    kinds = kinds_of(document)
    for processor in places[0]["processors"]:
        check(processor["kind"] == kinds[processor["cpu"]] and processor["kind_name"], f"{processor}")
    mixed = len({p["kind"] for p in places[0]["processors"]}) > 1
    check(("mixed" in test["verdicts"]) == mixed, f"verdicts {test['verdicts']} for {places}")
    print("single-thread ran on " + ", ".join(f"cpu{p['cpu']} ({p['kind_name']})" for p in places[0]["processors"]))
    return 0


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    if int(stat.read().rsplit(")", 1)[1].split()[1]) == pid:
                        found.append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    return found


def worker_of(program, limit_s=30):
    """The child that lives on: the probes' children end within a second."""
    first_seen = {}
    until = time.time() + limit_s
    while time.time() < until and program.poll() is None:
        now = time.time()
        for child in children(program.pid):
            first_seen.setdefault(child, now)
            if now - first_seen[child] > 1.3:
                return child
        time.sleep(0.05)
    raise Failure("no worker process found")


def moved(binary, folder):
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) < 2:
        print("needs two processors: skipped")
        return SKIPPED
    first, second = allowed[0], allowed[1]
    program = subprocess.Popen([binary, "--test", "single-thread", "-d", "2", "--json", "-"], cwd=folder,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        worker = worker_of(program)
        for cpu in (first, second):
            subprocess.run(["taskset", "-p", "-c", str(cpu), str(worker)], check=True, capture_output=True)
            time.sleep(1.0)
        out, err = program.communicate(timeout=RUN_LIMIT_S)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    check(program.returncode == 0, f"exit {program.returncode}: {err}")
    document = json.loads(out)
    test = document["tests"][0]
    place = test["evidence"]["runs"][0]["placement"][0]
    seen = [p["cpu"] for p in place["processors"]]
    check(first in seen and second in seen and place["end_cpu"] == second, f"placement {place}")
    check(place["migrations"] >= 1, f"no migration in {place}")
    kinds = kinds_of(document)
    mixed = len({kinds[cpu] for cpu in seen}) > 1
    check(("mixed" in test["verdicts"]) == mixed, f"verdicts {test['verdicts']} for kinds {kinds}")
    print(f"moved cpu{first} -> cpu{second}: processors {seen}, {place['migrations']} migrations, "
          f"kinds {kinds}, verdicts {test['verdicts']}")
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


SCENARIOS = {"quiet": quiet, "noisy": noisy, "sidecar": sidecar, "placement": placement, "moved": moved,
             "starved": starved, "rounds": rounds}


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
