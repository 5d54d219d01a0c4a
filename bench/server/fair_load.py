#!/usr/bin/env python3
"""The results service fair to every client under costly requests: what a
normal client waits for while others pull the heaviest page or register
large evidence files, what silent TLS connections cost and give back, and
how long a stop takes with heavy requests queued.

  fair_load.py OMBRIX_SERVER SERVICE_HELPER SALT_FILE [SAMPLES] [--only=pages,silent,stop]

Starts ombrix-server (HTTPS on loopback, SQLite, default settings: 16
workers, a quarter of them for one client) and registers 200 results whose
evidence holds every test's 100 runs, so that /api/results?pageSize=200 is
the heaviest reply it gives (some 3 MB). Then, each case once:

- pages: a normal client asks for /processors SAMPLES times (default 200),
  a new TLS connection each, alone, while (a) 32 connections from one
  address and (b) 300 connections from 10 addresses pull the heaviest page
  in a loop, and while (c) rounds of 20 registrations at once, each with a
  2 MB evidence file of a million small values, run from one address; beside
  (c) another client registers results without evidence, one at a time;
- silent: 3,000 TLS connections from 100 addresses that send nothing,
  opened and closed eight times: the server's resident memory idle, with
  them open and after they closed;
- stop: 300 connections from 10 addresses each send a heavy request, all
  for the heaviest page, then (a server of its own) each for a page of 100
  to 200 results with their evidence, no two alike; then SIGTERM: the
  seconds until the server has exited, against its stop deadline (5 s).

The attackers run in a process of their own. Each figure is also printed as
  BENCH program=fair_load figure=<name> unit=<unit> value=<value>
"""
import concurrent.futures
import multiprocessing
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in [("..", "..", "tests", "submission", "service"), ("..", "..", "tests", "server", "http")]:
    sys.path.insert(0, os.path.join(HERE, *folder))
from results_service import make_certificate, read_salt  # noqa: E402
from service_process import (REGISTRATION, Service, allow_many_sockets, exchange, get, read_reply,  # noqa: E402
                             reply_numbers, resident_kib, write_evidence, write_results)

PROGRAM = "fair_load"
HEAVY = "/api/results?pageSize=200"
PAGE = "/processors"
RESULTS_WITH_EVIDENCE = 200
EVIDENCE_ROUND = 20
EVIDENCE_VALUES = 999000  # within the service's million, some 2 MB
SILENT, SILENT_ADDRESSES, SILENT_ROUNDS = 3000, 100, 8
STOP_DEADLINE = 5


def bench_line(figure, unit, value):
    print(f"BENCH program={PROGRAM} figure={figure} unit=\"{unit}\" value={value:.3f}", flush=True)


def percentile(samples, share):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(share * (len(ordered) - 1) + 0.5))] if ordered else 0


def tls_context(cert):
    return ssl.create_default_context(cafile=cert)


def connect(port, context, source, timeout=60):
    raw = socket.create_connection(("127.0.0.1", port), timeout=timeout, source_address=(source, 0))
    return context.wrap_socket(raw, server_hostname="127.0.0.1")


# The attackers: a process of their own, so that the normal client's timings
# are not their threads' waits.
def pull_heaviest(port, cert, sources, ready, told_to_stop, pulled):
    allow_many_sockets()
    context = tls_context(cert)
    stop = threading.Event()

    def pull(source):
        while not stop.is_set():
            try:
                connection = connect(port, context, source)
                stream = connection.makefile("rb")
                while not stop.is_set():
                    connection.sendall(get(HEAVY))
                    reply = read_reply(stream)
                    if reply is None:
                        break
                    with pulled.get_lock():
                        pulled.value += 1
            except (OSError, ValueError):
                stop.wait(0.1)

    for source in sources:
        threading.Thread(target=pull, args=(source,), daemon=True).start()
    ready.set()
    told_to_stop.wait()
    stop.set()
    os._exit(0)  # its threads may be blocked in a read: no waiting for them


class Attack:
    """`sources` (one connection each) pulling the heaviest page until the end of the `with`."""

    def __init__(self, service, cert, sources):
        self.ready, self.stop = multiprocessing.Event(), multiprocessing.Event()
        self.pulled = multiprocessing.Value("i", 0)
        self.process = multiprocessing.Process(target=pull_heaviest, daemon=True,
                                               args=(service.port, cert, sources, self.ready, self.stop,
                                                     self.pulled))

    def __enter__(self):
        self.process.start()
        self.ready.wait()
        time.sleep(3)  # every connection made and pulling
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.process.join(10)


def time_pages(service, samples, path=PAGE):
    """Milliseconds of each page a normal client got (a new TLS connection
    each), and how many failed."""
    times, failed = [], 0
    for _ in range(samples):
        began = time.monotonic()
        try:
            replies = exchange(service.connect("127.0.0.200", timeout=30), get(path))
            ok = bool(replies) and replies[0].status == 200
        except OSError:
            ok = False
        if ok:
            times.append((time.monotonic() - began) * 1000)
        else:
            failed += 1
    return times, failed


def report(figure, times, failed):
    print(f"  {figure}: p50 {percentile(times, 0.5):.1f} ms, p99 {percentile(times, 0.99):.1f} ms, "
          f"max {max(times, default=0):.1f} ms, {failed} failed of {len(times) + failed}", flush=True)
    bench_line(f"{figure}_p50", "ms", percentile(times, 0.5))
    bench_line(f"{figure}_p99", "ms", percentile(times, 0.99))
    bench_line(f"{figure}_failed", "requests", failed)


def register(service, name, source):
    try:
        replies = exchange(service.connect(source, timeout=300), get(REGISTRATION + name))
        return bool(replies) and reply_numbers(replies[0].body.decode()) is not None
    except OSError:
        return False


def fill(service, helper, salt):
    names = write_results(helper, service.upload, 1, RESULTS_WITH_EVIDENCE)
    write_evidence(service.upload, names, salt)
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        stored = sum(pool.map(lambda name: register(service, name, "127.0.0.199"), names))
    size = len(exchange(service.connect(), get(HEAVY))[0].body)
    print(f"{stored} results with evidence registered; {HEAVY} is {size / 1e6:.1f} MB", flush=True)


def pages(service, cert, helper, salt, samples):
    print(f"a normal client's {PAGE}, {samples} times, a new TLS connection each", flush=True)
    time_pages(service, 20)  # the first views cost more
    report("alone", *time_pages(service, samples))
    cases = [("one_address_32_pulling", [f"127.0.10.1"] * 32),
             ("ten_addresses_300_pulling", [f"127.0.11.{1 + n // 30}" for n in range(300)])]
    for figure, sources in cases:
        with Attack(service, cert, sources) as attack:
            began, before = time.monotonic(), attack.pulled.value
            report(figure, *time_pages(service, samples))
            rate = (attack.pulled.value - before) / (time.monotonic() - began)
        print(f"  (the attackers got {rate:.1f} heaviest pages a second meanwhile)", flush=True)
    evidence_registrations(service, helper, salt, samples)


def evidence_registrations(service, helper, salt, samples):
    rounds = 3
    bulky = write_results(helper, service.upload, 10000, EVIDENCE_ROUND * rounds)
    write_evidence(service.upload, bulky, salt, values=EVIDENCE_VALUES)
    plain = write_results(helper, service.upload, 20000, samples)
    done = threading.Event()
    took = []

    def bulky_rounds():
        for first in range(0, len(bulky), EVIDENCE_ROUND):
            began = time.monotonic()
            with concurrent.futures.ThreadPoolExecutor(EVIDENCE_ROUND) as pool:
                list(pool.map(lambda name: register(service, name, "127.0.12.1"), bulky[first:first + EVIDENCE_ROUND]))
            took.append(time.monotonic() - began)
        done.set()

    def plain_registrations(times, failures):
        for name in plain:
            if done.is_set():
                break
            began = time.monotonic()
            if register(service, name, "127.0.0.201"):
                times.append((time.monotonic() - began) * 1000)
            else:
                failures.append(name)

    worker = threading.Thread(target=bulky_rounds)
    worker.start()
    time.sleep(1)
    registered, refused = [], []
    beside = threading.Thread(target=plain_registrations, args=(registered, refused))
    beside.start()
    report("evidence_registrations_20_at_once", *time_pages(service, samples))
    beside.join()
    worker.join()
    report("registration_without_evidence_beside", registered, len(refused))
    print(f"  (rounds of {EVIDENCE_ROUND} registrations with 2 MB evidence took "
          + ", ".join(f"{seconds:.1f}" for seconds in took) + " s)", flush=True)


def silent(service, cert):
    print(f"{SILENT} silent TLS connections from {SILENT_ADDRESSES} addresses, {SILENT_ROUNDS} rounds", flush=True)
    time.sleep(2)
    idle = resident_kib(service.process.pid)
    per_address = SILENT // SILENT_ADDRESSES

    def open_one(n):
        try:
            return socket.create_connection(("127.0.0.1", service.port), timeout=30,
                                            source_address=(f"127.0.13.{1 + n // per_address}", 0))
        except OSError:
            return None

    opened, after = [], []
    for _ in range(SILENT_ROUNDS):
        with concurrent.futures.ThreadPoolExecutor(32) as pool:
            connections = list(pool.map(open_one, range(SILENT)))
        time.sleep(1)
        opened.append(resident_kib(service.process.pid))
        held = sum(1 for c in connections if c)
        for connection in connections:
            if connection:
                connection.close()
        time.sleep(2)
        after.append(resident_kib(service.process.pid))
    mib = lambda kib: kib / 1024  # noqa: E731
    print(f"  idle {mib(idle):.1f} MiB; open ({held} held): " + ", ".join(f"{mib(k):.1f}" for k in opened)
          + " MiB; after closing: " + ", ".join(f"{mib(k):.1f}" for k in after) + " MiB", flush=True)
    bench_line("silent_idle", "MiB", mib(idle))
    bench_line("silent_open_above_idle", "MiB", mib(max(opened) - idle))
    bench_line("silent_after_over_idle", "ratio", max(after) / idle)


def stop(server, root, salt, cert, key, helper, same_page):
    service = Service(server, root, salt, cert, key)
    fill(service, helper, salt)
    context = tls_context(cert)
    connections = []
    for n in range(300):
        connections.append(connect(service.port, context, f"127.0.14.{1 + n // 30}"))
        connections[-1].sendall(get(HEAVY if same_page else f"/api/results?pageSize={200 - n % 100}"))
    time.sleep(1)
    began = time.monotonic()
    service.signal(signal.SIGTERM)
    try:
        status = service.process.wait(STOP_DEADLINE + 60)
    except subprocess.TimeoutExpired:
        status = None
    took = time.monotonic() - began
    what = "the heaviest page" if same_page else "pages of 100 to 200 results, no two alike"
    dropped = [line.split(" ", 1)[1] for line in service.log if "stop deadline" in line]
    print(f"SIGTERM with 300 requests for {what} sent: exit {status} after {took:.1f} s "
          f"(stop deadline {STOP_DEADLINE} s); " + "; ".join(dropped), flush=True)
    bench_line("stop_with_300_" + ("same" if same_page else "distinct") + "_heavy_queued", "s", took)
    for connection in connections:
        connection.close()


def main():
    arguments = [a for a in sys.argv[1:] if not a.startswith("--only")]
    only = next((a.split("=", 1)[1].split(",") for a in sys.argv[1:] if a.startswith("--only=")), None)
    if len(arguments) not in (3, 4):
        sys.exit(__doc__)
    server, helper, salt = os.path.abspath(arguments[0]), os.path.abspath(arguments[1]), read_salt(arguments[2])
    samples = int(arguments[3]) if len(arguments) == 4 else 200
    allow_many_sockets()
    root = tempfile.mkdtemp(prefix="ombrix-fair-load-")
    print(f"load before: {open('/proc/loadavg').read().strip()}", flush=True)
    try:
        cert, key = make_certificate(root)
        if only is None or "pages" in only or "silent" in only:
            service = Service(server, os.path.join(root, "pages"), salt, cert, key,
                              {"OMBRIX_SERVER_UPLOADED": "remove"})
            if only is None or "pages" in only:
                fill(service, helper, salt)
                pages(service, cert, helper, salt, samples)
            if only is None or "silent" in only:
                silent(service, cert)
            service.stop()
        if only is None or "stop" in only:
            for same_page in (True, False):
                stop(server, os.path.join(root, f"stop-{same_page}"), salt, cert, key, helper, same_page)
    finally:
        print(f"load after: {open('/proc/loadavg').read().strip()}", flush=True)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
