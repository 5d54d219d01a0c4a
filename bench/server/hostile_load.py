#!/usr/bin/env python3
"""The results service under hostile clients: what a normal visitor waits
for, and what odd requests cost the server in memory.

  hostile_load.py OMBRIX_SERVER SALT_FILE [REQUESTS]

Starts ombrix-server (HTTPS on loopback, SQLite, default settings), then:
- a normal client asks for the processors page REQUESTS times (default 300),
  a new TLS connection each, first alone, then while another process holds
  200 slow-header connections (a header line every 4 s; each one the server
  closes is opened again) and 500 idle kept-alive ones (likewise), spread
  over loopback addresses so that no address passes the per-client limit;
  prints p50/p99 and failures;
- for each hostile request (ranges, many or huge headers, pipelined floods,
  conflicting lengths), sent by 8 clients at once several times, the
  server's resident memory before, at its peak (sampled every 5 ms) and
  after, in MiB.
Each figure is also printed as a line
  BENCH program=hostile_load figure=<name> unit=<unit> value=<value>
"""
import concurrent.futures
import multiprocessing
import os
import shutil
import socket
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in [("..", "..", "tests", "submission", "service"), ("..", "..", "tests", "server", "http")]:
    sys.path.insert(0, os.path.join(HERE, *folder))
from results_service import make_certificate, read_salt  # noqa: E402
from service_process import Service, allow_many_sockets, exchange, get, resident_kib  # noqa: E402

PROGRAM = "hostile_load"
SLOW, IDLE = 200, 500
SLOW_EVERY = 4  # seconds between a slow client's header lines
PAGE = "/processors"
CHART = "/static/chart.min.js"


def bench_line(figure, unit, value):
    print(f"BENCH program={PROGRAM} figure={figure} unit=\"{unit}\" value={value:.3f}", flush=True)


def percentile(samples, share):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(share * (len(ordered) - 1) + 0.5))] if ordered else 0


# The attacker: a process of its own, so that the normal client's timings are
# not its threads' waits.
def hold_connections(port, cert, ready, told_to_stop):
    allow_many_sockets()
    stop = threading.Event()  # the threads' own: the shared one's lock is for this thread only
    import ssl
    context = ssl.create_default_context(cafile=cert)

    def connect(source):
        raw = socket.create_connection(("127.0.0.1", port), timeout=10, source_address=(source, 0))
        return context.wrap_socket(raw, server_hostname="127.0.0.1")

    def slow(source):
        while not stop.is_set():
            try:
                connection = connect(source)
                connection.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
                line = 0
                while not stop.wait(SLOW_EVERY):
                    line += 1
                    connection.sendall(b"X-Slow-%d: still coming\r\n" % line)
            except OSError:
                stop.wait(0.1)

    def idle(source):
        while not stop.is_set():
            try:
                connection = connect(source)
                exchange(connection, get("/"))
                connection.settimeout(None)
                connection.recv(1)  # returns when the server closes it
            except OSError:
                stop.wait(0.1)

    sources = [(slow, f"127.0.1.{1 + n // 10}") for n in range(SLOW)] + \
              [(idle, f"127.0.2.{1 + n // 20}") for n in range(IDLE)]
    threads = [threading.Thread(target=work, args=(source,), daemon=True) for work, source in sources]
    for thread in threads:
        thread.start()
    ready.set()
    told_to_stop.wait()
    stop.set()
    os._exit(0)  # its threads may be blocked in a read: no waiting for them


def time_pages(service, requests):
    """Milliseconds of each page a normal client got, and how many failed."""
    times, failed = [], 0
    for _ in range(requests):
        began = time.monotonic()
        try:
            replies = exchange(service.connect(timeout=10), get(PAGE))
            ok = replies and replies[0].status == 200
        except OSError:
            ok = False
        if ok:
            times.append((time.monotonic() - began) * 1000)
        else:
            failed += 1
    return times, failed


def open_descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def report_pages(figure, times, failed):
    print(f"  {figure}: p50 {percentile(times, 0.5):.1f} ms, p99 {percentile(times, 0.99):.1f} ms, "
          f"{failed} failed of {len(times) + failed}")
    bench_line(f"{figure}_p50", "ms", percentile(times, 0.5))
    bench_line(f"{figure}_p99", "ms", percentile(times, 0.99))
    bench_line(f"{figure}_failed", "requests", failed)


def ranged(path, count):
    header = "bytes=" + ",".join(["0-"] * count)
    return f"GET {path} HTTP/1.1\r\nHost: x\r\nRange: {header}\r\n\r\n".encode("ascii")


def with_headers(headers):
    return f"GET {PAGE} HTTP/1.1\r\nHost: x\r\n{headers}\r\n".encode("ascii")


HOSTILE = {
    "2500 ranges of the chart library": ranged(CHART, 2500),
    "100 ranges of /api/results": ranged("/api/results", 100),
    "10,000 header fields": with_headers("".join(f"X-{n}: v\r\n" for n in range(10000))),
    "2,000,000 header fields (29 MB)": with_headers("X-A: v\r\n" * 2000000),
    "one 1 MiB header": with_headers("X-Big: " + "v" * (1 << 20) + "\r\n"),
    "1000 pipelined requests": get(PAGE) * 1000,
    "Content-Length and chunked": with_headers("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n"),
}


def send_hostile(service, request):
    try:
        connection = service.connect(timeout=30)
        exchange(connection, request, replies=1000)
        connection.close()
    except OSError:
        pass


def measure_memory(service, what, request, clients=8, rounds=3):
    before = resident_kib(service.process.pid)
    peak, running = [before], [True]

    def sample():
        while running[0]:
            peak[0] = max(peak[0], resident_kib(service.process.pid))
            time.sleep(0.005)

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    with concurrent.futures.ThreadPoolExecutor(clients) as pool:
        list(pool.map(lambda _: send_hostile(service, request), range(clients * rounds)))
    running[0] = False
    sampler.join()
    time.sleep(1)
    after = resident_kib(service.process.pid)
    print(f"  {what:<36} {before / 1024:8.1f} {peak[0] / 1024:8.1f} {after / 1024:8.1f}")
    bench_line(what.replace(" ", "_") + "_peak", "MiB", peak[0] / 1024)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    server, salt = os.path.abspath(sys.argv[1]), read_salt(sys.argv[2])
    requests = int(sys.argv[3]) if len(sys.argv) == 4 else 300
    allow_many_sockets()
    root = tempfile.mkdtemp(prefix="ombrix-hostile-load-")
    stop = multiprocessing.Event()
    try:
        cert, key = make_certificate(root)
        service = Service(server, root, salt, cert, key)
        print(f"a normal client's {PAGE}, {requests} times, a new TLS connection each")
        time_pages(service, 20)  # the first views of a page cost more
        report_pages("alone", *time_pages(service, requests))
        alone_kib = resident_kib(service.process.pid)
        ready = multiprocessing.Event()
        attacker = multiprocessing.Process(target=hold_connections, args=(service.port, cert, ready, stop),
                                           daemon=True)
        attacker.start()
        ready.wait()
        time.sleep(5)  # the connections made and their first requests sent
        held = open_descriptors(service.process.pid)
        report_pages(f"with_{SLOW}_slow_and_{IDLE}_idle", *time_pages(service, requests))
        held = min(held, open_descriptors(service.process.pid))
        holding_kib = resident_kib(service.process.pid)
        print(f"  (the server held at least {held} open descriptors, before and after; resident memory "
              f"{alone_kib / 1024:.1f} MiB alone, {holding_kib / 1024:.1f} MiB holding them)")
        bench_line("descriptors_held", "descriptors", held)
        bench_line("resident_holding_them", "MiB", holding_kib / 1024)
        stop.set()
        attacker.join(30)
        print(f"resident memory in MiB, 8 clients x 3 of each   before     peak    after")
        for what, request in HOSTILE.items():
            measure_memory(service, what, request)
        status = service.stop()
        print(f"the server ended with {status}")
    finally:
        stop.set()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
