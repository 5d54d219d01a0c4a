#!/usr/bin/env python3
"""How well the suite's figures repeat on this machine, and how often its
flags fire on a quiet one: the figures the README's "Figures that repeat"
section gives. Nothing is checked; every figure is printed.

Usage: bench/repeatability/measure.py OMBRIX [--work DIR] [--only PART ...]
PART: rounds (three -r 3 -d 1 --rounds 5 runs and three -i 5 runs: the A/A
comparisons and each test's spread over the three), stable (one
--until-stable 2 --budget 15 run), alarms (three plain -r 3 -d 1 runs: the
tests flagged per run), busy (one plain run beside a busy loop on one
processor), probes (how well the speed check's probes track the figures,
over every run the other parts left), thresholds (how often each limit of
the verdicts would fire over those quiet runs, and what it measured: the
false-alarm rates the README states). Default: all, in that order. Runs
already in the work directory are reused.
"""
import argparse
import glob
import json
import math
import os
import statistics
import subprocess
import sys
import time

PARTS = ["rounds", "stable", "alarms", "busy", "probes", "thresholds"]


def run(ombrix, folder, args):
    os.makedirs(folder, exist_ok=True)
    if glob.glob(os.path.join(folder, "BL_*.ox")):
        return newest(folder)
    started = time.time()
    done = subprocess.run([ombrix, "-r", "3", "-d", "1", *args], cwd=folder, capture_output=True, text=True)
    with open(os.path.join(folder, "stdout.txt"), "w") as out:
        out.write(done.stdout)
    with open(os.path.join(folder, "stderr.txt"), "w") as err:
        err.write(done.stderr)
    with open(os.path.join(folder, "seconds.txt"), "w") as seconds:
        seconds.write(f"{time.time() - started:.0f}\n")
    print(f"  {os.path.basename(folder)}: exit {done.returncode}, {time.time() - started:.0f} s", flush=True)
    return newest(folder)


def newest(folder):
    files = sorted(glob.glob(os.path.join(folder, "BL_*.ox")))
    return files[-1] if files else None


def evidence(results):
    with open(results + ".json") as f:
        text = f.read()
    return json.loads(text[: text.rfind("\nChecksum:")] if "\nChecksum:" in text else text)


def figures(results):
    return {t["name"]: t["value"] for t in evidence(results)["tests"] if t.get("value")}


def compare(ombrix, a, b):
    done = subprocess.run([ombrix, "--compare", a, b, "--json", "-"], capture_output=True, text=True)
    document = json.loads(done.stdout)
    beyond = []
    for row in document["rows"]:
        estimate = row.get("estimates", [None, None])[1]
        if estimate and estimate.get("significant") and not estimate.get("within_drift"):
            beyond.append(f"{row['name']} {estimate['ratio']:.3f} [{estimate['low'] or 0:.3f}-{estimate['high'] or 0:.3f}]")
    return beyond, document["files"][1].get("drift")


def spread_table(name, files):
    per_test = {}
    for results in files:
        for test, value in figures(results).items():
            per_test.setdefault(test, []).append(value)
    within = 0
    print(f"  {name}: max/min of each test's figure over {len(files)} runs")
    for test, values in per_test.items():
        ratio = max(values) / min(values) if min(values) > 0 else float("inf")
        within += ratio <= 1.05
        print(f"    {test:32s} {ratio:6.3f}  {' '.join(f'{v:.0f}' for v in values)}")
    print(f"  {name}: {within} of {len(per_test)} tests within 5%")


def flagged(results):
    doc = evidence(results)
    return [(t["name"], t["verdicts"], (t.get("evidence") or {}).get("reasons", [])[:1])
            for t in doc["tests"] if t.get("verdicts") not in (["clean"], None)]


def part_rounds(ombrix, work):
    rounds = [run(ombrix, f"{work}/rounds{i}", ["--rounds", "5"]) for i in (1, 2, 3)]
    backs = [run(ombrix, f"{work}/iter{i}", ["-i", "5"]) for i in (1, 2, 3)]
    for name, pair in (("A/A --rounds 5", rounds[:2]), ("A/A -i 5", backs[:2])):
        beyond, drift = compare(ombrix, *pair)
        print(f"  {name}: {len(beyond)} of 16 tests beyond the noise; drift of #2: {drift}")
        for line in beyond:
            print(f"    {line}")
    spread_table("--rounds 5", rounds)
    spread_table("-i 5", backs)


def part_stable(ombrix, work):
    results = run(ombrix, f"{work}/stable", ["--until-stable", "2", "--budget", "15"])
    doc = evidence(results)
    reached = [t["name"] for t in doc["tests"] if t.get("stability", {}).get("reached")]
    unstable = [(t["name"], t.get("stability", {}).get("median_reach_percent"), t["verdicts"])
                for t in doc["tests"] if t.get("stability") and not t["stability"]["reached"]]
    seconds = open(f"{work}/stable/seconds.txt").read().strip()
    print(f"  --until-stable 2 --budget 15: {len(reached)} of 16 tests reached ±2% in {seconds} s, "
          f"{doc['settings'].get('rounds_run')} rounds")
    for name, reach, verdicts in unstable:
        print(f"    unstable {name}: ±{reach if reach is None else round(reach, 1)}%, {verdicts}")
    print("  summary line: " + open(f"{work}/stable/stdout.txt").read().splitlines()[-2])


def part_alarms(ombrix, work):
    for i in (1, 2, 3):
        results = run(ombrix, f"{work}/plain{i}", [])
        marks = flagged(results)
        print(f"  plain run {i}: {len(marks)} of 16 tests flagged")
        for name, verdicts, reasons in marks:
            print(f"    {name}: {' '.join(verdicts)}: {reasons[0] if reasons else ''}")


def part_busy(ombrix, work):
    folder = f"{work}/busy"
    if not newest(folder):
        cpu = sorted(os.sched_getaffinity(0))[-1]
        loop = subprocess.Popen(["taskset", "-c", str(cpu), "sh", "-c", "while :; do :; done"])
        try:
            run(ombrix, folder, [])
        finally:
            loop.kill()
    marks = flagged(newest(folder))
    print(f"  beside a busy loop on one processor: {len(marks)} of 16 tests flagged")
    for name, verdicts, reasons in marks:
        print(f"    {name}: {' '.join(verdicts)}: {reasons[0] if reasons else ''}")


def correlation(xs, ys):
    if len(xs) < 3:
        return None
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    sx = math.sqrt(sum((x - mx) ** 2 for x in xs))
    sy = math.sqrt(sum((y - my) ** 2 for y in ys))
    return None if sx == 0 or sy == 0 else sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / (sx * sy)


def part_probes(ombrix, work):
    """Each run's figure against the probe readings around it, both taken
    relative to their medians over all runs of the test: does the probe's
    change predict the figure's?"""
    runs = {}
    for results in sorted(glob.glob(f"{work}/*/BL_*.ox")):
        if "/busy/" in results:
            continue
        for test in evidence(results)["tests"]:
            measure = "processor_speed" if test["number"] < 9 else "memory_read"
            for r in test["evidence"]["runs"]:
                readings = [x.get("value") for when in ("before", "after")
                            for x in (r.get("speed_check") or {}).get(when, []) if x.get("measure") == measure]
                readings = [x for x in readings if x]
                if r.get("value") and readings:
                    runs.setdefault(test["name"], []).append((r["value"], statistics.fmean(readings)))
    print("  Pearson r of each run's figure against its probe readings (relative to their medians)")
    for name, pairs in runs.items():
        fm = statistics.median(p[0] for p in pairs)
        pm = statistics.median(p[1] for p in pairs)
        r = correlation([p[1] / pm for p in pairs], [p[0] / fm for p in pairs])
        print(f"    {name:32s} r = {'n/a' if r is None else f'{r:+.2f}'} over {len(pairs)} runs")


def quiet_runs(work):
    """Every run the parts left but the one beside a busy loop: (file, test, run)."""
    for results in sorted(glob.glob(f"{work}/*/BL_*.ox")):
        if "/busy/" in results:
            continue
        for test in evidence(results)["tests"]:
            for one in (test.get("evidence") or {}).get("runs", []):
                yield results, test, one


def speed_changes(one, measure, within):
    """The speed check's changes of one run in percent, as magnitudes: each
    reading against the sequence's start, or the reading after the run
    against the one before it on the same processor."""
    check = one.get("speed_check") or {}
    if not within:
        return [abs(x["slower_percent"]) for when in ("before", "after") for x in check.get(when, [])
                if x.get("measure") == measure and x.get("slower_percent") is not None]
    before = {x["cpu"]: x["value"] for x in check.get("before", []) if x.get("measure") == measure and x.get("value")}
    return [abs(100 * (x["value"] / before[x["cpu"]] - 1)) for x in check.get("after", [])
            if x.get("measure") == measure and x.get("value") and x["cpu"] in before]


def clock_shortfall(one):
    clock = one.get("clock") or {}
    top = clock.get("advertised_max_mhz")
    seen = [clock.get(k) for k in ("minimum_mhz", "effective_before_mhz", "effective_after_mhz") if clock.get(k)]
    return [100 * (1 - min(seen) / top)] if top and seen else []


# Each limit of the verdicts' table: what it holds a run's evidence to, the
# measure in the run, and whether a larger measure fires it.
LIMITS = [
    ("others' load %", "other_load_percent", lambda r: [r["other_load_percent"]] if r.get("other_load_percent") is not None else []),
    ("hypervisor steal %", "steal_percent", lambda r: [r["steal_percent"]] if r.get("steal_percent") is not None else []),
    ("worker share short of fair %", None,
     lambda r: [100 - r["lowest_worker_share_percent"] * 100 / r.get("fair_share_percent", 100)]
     if r.get("lowest_worker_share_percent") is not None else []),
    ("clock below the advertised %", None, clock_shortfall),
    ("processor probe against the start %", "speed_check_percent", lambda r: speed_changes(r, "processor_speed", False)),
    ("processor probe across the run %", "speed_check_percent", lambda r: speed_changes(r, "processor_speed", True)),
    ("memory probe against the start %", "memory_check_percent",
     lambda r: speed_changes(r, "memory_read", False) + speed_changes(r, "memory_load", False)),
    ("memory probe across the run %", "memory_check_percent",
     lambda r: speed_changes(r, "memory_read", True) + speed_changes(r, "memory_load", True)),
]


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))] if ordered else None


def part_thresholds(ombrix, work):
    """Each limit over the quiet runs: how often it fires, what it measured,
    and whether it means the figure moved: the fired runs' figures against
    their test's median over every quiet run, beside the other runs'."""
    runs = [(results, test, one) for results, test, one in quiet_runs(work) if test["name"] != "Available RAM"]
    files = sorted({results for results, _, _ in runs})
    if not runs:
        print("  no runs to count")
        return
    medians = {}
    for _, test, one in runs:
        if one.get("value"):
            medians.setdefault(test["name"], []).append(one["value"])
    medians = {name: statistics.median(values) for name, values in medians.items()}

    def moved(test, one):
        return abs(100 * (one["value"] / medians[test["name"]] - 1)) if one.get("value") else None

    limits = evidence(files[0])["thresholds"]
    fixed = {"worker share short of fair %": 100 - limits["worker_share_percent"],
             "clock below the advertised %": 100 * (1 - limits["clock_fraction"])}
    print(f"  over {len(runs)} quiet runs of tests in {len(files)} files (Available RAM left out): each limit, "
          "the runs it fires on, its measure's 50th/90th/99th percentile and largest, and the median distance "
          "of the figures of the runs it fires on from their test's median (the rest's beside it)")
    for label, key, measure in LIMITS:
        limit = limits[key] if key else fixed[label]
        measured = [(max(measure(one)), moved(test, one)) for _, test, one in runs if measure(one)]
        values = [value for value, _ in measured]
        fired = [distance for value, distance in measured if value > limit and distance is not None]
        rest = [distance for value, distance in measured if value <= limit and distance is not None]
        shown = " ".join(f"{percentile(values, q):.1f}" for q in (0.5, 0.9, 0.99)) if values else "-"
        distances = (f"moved {statistics.median(fired):.1f}% against {statistics.median(rest):.1f}%"
                     if fired and rest else "")
        print(f"    {label:38s} > {limit:5.1f}: {len(fired):4d} of {len(values):4d} runs   {shown} "
              f"{max(values, default=0):.1f}   {distances}")
    spreads = [t["spread"]["cv_percent"] for results in files for t in evidence(results)["tests"]
               if t.get("spread") and len(t.get("iterations", [])) >= limits["cv_minimum_iterations"]]
    fired = sum(1 for cv in spreads if cv > limits["cv_percent"])
    print(f"    {'runs spread (cv) %':38s} > {limits['cv_percent']:5.1f}: {fired:4d} of {len(spreads):4d} tests  "
          f"{' '.join(f'{percentile(spreads, q):.1f}' for q in (0.5, 0.9, 0.99)) if spreads else '-'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("ombrix")
    parser.add_argument("--work", default="/tmp/ombrix-repeatability")
    parser.add_argument("--only", nargs="*", choices=PARTS)
    args = parser.parse_args()
    ombrix = os.path.abspath(args.ombrix)
    print(f"load before: {open('/proc/loadavg').read().split()[:3]}")
    for part in args.only or PARTS:
        print(f"== {part}", flush=True)
        globals()[f"part_{part}"](ombrix, args.work)
    print(f"load after: {open('/proc/loadavg').read().split()[:3]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
