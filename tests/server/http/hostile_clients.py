#!/usr/bin/env python3
"""ombrix-server over HTTPS on loopback against hostile and careless clients,
through the real binary.

  hostile_clients.py OMBRIX_SERVER HELPER SALT_FILE

- Slow and idle connections: 200 connections sending a header line a second
  and 500 idle kept-alive ones, spread over loopback addresses, while a
  normal client asks for pages; the slow ones are closed when their request
  deadline passes; one address gets no more than its share of connections.
- Odd requests: ranges, too many or too large headers, pipelined requests,
  conflicting body lengths, methods other than GET on the registration.
- Signals: SIGTERM with attackers connected ends in time; registrations
  queued at SIGTERM are answered and stored; SIGHUP is logged and changes
  nothing.
"""
import concurrent.futures
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "submission", "service"))
from results_service import make_certificate, read_salt  # noqa: E402
from service_process import (REGISTRATION, Service, allow_many_sockets, check, closed_by_server, exchange,  # noqa: E402
                             finish, get, read_reply, reply_numbers, write_results)

PER_CLIENT = 32  # the connections one address may hold
SLOW, IDLE = 200, 500
REQUEST_DEADLINE = 10  # seconds for a whole request, from its first byte
STOP_DEADLINE = 5  # seconds from SIGTERM to the end, whatever clients do
CHART = "/static/chart.min.js"


def addresses(prefix, count, per_address):
    """`count` source addresses 127.<prefix>.x, `per_address` connections each."""
    return [f"127.{prefix}.{1 + n // per_address}" for n in range(count)]


def open_all(service, sources, first_request=None):
    """A connection from each source (in parallel); those that could not be
    made are None. With `first_request`, each sends it and reads its reply."""
    def one(source):
        try:
            connection = service.connect(source, timeout=10)
            if first_request and not exchange(connection, first_request):
                return None
            return connection
        except OSError:
            return None
    with concurrent.futures.ThreadPoolExecutor(64) as pool:
        return list(pool.map(one, sources))


class SlowSenders(threading.Thread):
    """Sends each connection a request line, then a header line every `every` seconds."""

    def __init__(self, connections, every):
        super().__init__(daemon=True)
        self.connections, self.every, self.running = [c for c in connections if c], every, True
        for connection in self.connections:
            connection.sendall(b"GET / HTTP/1.1\r\n")

    def run(self):
        line = 0
        while self.running:
            time.sleep(self.every)
            line += 1
            for connection in self.connections:
                try:
                    connection.sendall(b"X-Slow-%d: still coming\r\n" % line)
                except OSError:
                    pass


def normal_pages(service, count=5):
    """Statuses of `count` page requests of a normal client, each on a new connection."""
    statuses = []
    for _ in range(count):
        try:
            replies = exchange(service.connect(timeout=10), get("/processors"))
            statuses.append(replies[0].status if replies else None)
        except OSError:
            statuses.append(None)
    return statuses


def slow_and_idle(service):
    slow = open_all(service, addresses(1, SLOW, 10))
    opened = time.monotonic()
    senders = SlowSenders(slow, 1)
    senders.start()
    check(all(slow), f"slow connections made: {sum(1 for c in slow if c)} of {SLOW}")
    statuses = normal_pages(service)
    check(statuses == [200] * 5, f"a normal client with {SLOW} slow connections open: {statuses}")
    idle = open_all(service, addresses(2, IDLE, 20), get("/"))
    check(all(idle), f"idle connections served their first request: {sum(1 for c in idle if c)} of {IDLE}")
    statuses = normal_pages(service)
    check(statuses == [200] * 5, f"a normal client with {IDLE} idle connections open too: {statuses}")

    time.sleep(max(0, opened + REQUEST_DEADLINE + 4 - time.monotonic()))
    open_slow = sum(1 for c in senders.connections if not closed_by_server(c, 0.05))
    check(open_slow == 0, f"slow requests still open {REQUEST_DEADLINE + 4} s after they began: {open_slow}")
    senders.running = False
    for connection in senders.connections + [c for c in idle if c]:
        connection.close()


def per_address_cap(service):
    """Plain TCP connections (no handshake yet) from one address: those over
    the cap are closed at once."""
    connections = [socket.create_connection(("127.0.0.1", service.port), source_address=("127.0.3.1", 0))
                   for _ in range(PER_CLIENT + 8)]
    time.sleep(1)
    closed = sum(1 for c in connections if closed_by_server(c, 0.01))
    check(closed == 8, f"{PER_CLIENT + 8} connections from one address: {closed} closed at once, want 8")
    for connection in connections:
        connection.close()
    check(normal_pages(service, 1) == [200], "another address is still served")


def ranges(service):
    chart = exchange(service.connect(), get(CHART))[0]
    check(chart.status == 200 and len(chart.body) > 100000, f"the chart library: {chart.status}")
    api = exchange(service.connect(), get("/api/results"))[0]
    cases = [(CHART, 200, chart.body), ("/api/results", 100, api.body), (CHART, 1, chart.body)]
    for path, count, whole in cases:
        header = "bytes=" + ",".join(["0-"] * count)
        request = f"GET {path} HTTP/1.1\r\nHost: x\r\nRange: {header}\r\n\r\n".encode("ascii")
        replies = exchange(service.connect(), request)
        reply = replies[0] if replies else None
        check(reply and reply.status == 200 and reply.body == whole,
              f"{count} ranges of {path}: {reply and reply.status}, {reply and len(reply.body)} bytes "
              f"(the whole is {len(whole)})")


def header_limits(service):
    many = "".join(f"X-{n}: v\r\n" for n in range(10000))
    cases = [("10,000 headers", many), ("a 64 KiB header", "X-Big: " + "v" * 65536 + "\r\n")]
    for what, headers in cases:
        request = f"GET /processors HTTP/1.1\r\nHost: x\r\n{headers}\r\n".encode("ascii")
        connection = service.connect()
        try:
            connection.sendall(request)
        except OSError as error:
            # The server may answer and close before the whole request is
            # written: its reply is read all the same.
            what = f"{what} (while sending: {error})"
        try:
            reply = read_reply(connection.makefile("rb"))
        except (OSError, ValueError) as error:
            reply, what = None, f"{what} ({error})"
        replies = [reply] if reply else []
        check(replies and replies[0].status == 431, f"{what}: {replies[0].status if replies else 'no reply'}")


def framing(service):
    pipelined = get("/api/processors") + get("/no/such/page") + get("/processors")
    replies = exchange(service.connect(), pipelined, replies=3)
    seen = [(r.status, r.headers.get("content-type", "").split(";")[0]) for r in replies]
    check(seen == [(200, "application/json"), (404, "text/html"), (200, "text/html")],
          f"three pipelined requests: {seen}")
    # Body lengths a proxy and the server could read differently.
    cases = [("Content-Length and chunked", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n"),
             ("chunked and Content-Length", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", "0\r\n\r\n"),
             ("Content-Length twice, alike", "Content-Length: 0\r\nContent-Length: 0\r\n", ""),
             ("Content-Length twice, unlike", "Content-Length: 0\r\nContent-Length: 3\r\n", "abc")]
    for what, headers, body in cases:
        request = f"GET /processors HTTP/1.1\r\nHost: x\r\n{headers}\r\n{body}".encode("ascii")
        replies = exchange(service.connect(), request)
        check(replies and replies[0].status == 400, f"{what}: {replies[0].status if replies else 'no reply'}")


def methods_on_registration(service, helper):
    name = write_results(helper, service.upload, 900, 1)[0]
    for method in ["HEAD", "POST", "PUT", "DELETE", "OPTIONS"]:
        request = f"{method} {REGISTRATION}{name} HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n".encode("ascii")
        replies = exchange(service.connect(), request, head_only=method == "HEAD")
        status = replies[0].status if replies else None
        check(status == 405, f"{method} on the registration address: {status}")
    check(os.path.exists(os.path.join(service.upload, name)), "the upload is left where it was")
    reply = exchange(service.connect(), get(REGISTRATION + name))[0]
    check(reply.status == 200 and reply_numbers(reply.body.decode()), f"GET registers it: {reply.body[:60]!r}")


def stop_with_attackers(server, root, salt, cert, key):
    service = Service(server, root, salt, cert, key)
    senders = SlowSenders([service.connect("127.0.4.1")], 0.5)
    senders.start()
    idle = service.connect("127.0.4.2")
    time.sleep(0.5)
    began = time.monotonic()
    service.signal(signal.SIGTERM)
    try:
        status = service.process.wait(STOP_DEADLINE + 5)
    except subprocess.TimeoutExpired:
        status = None
    took = time.monotonic() - began
    print(f"   SIGTERM with a slow and an idle client: exit {status} after {took:.1f} s")
    check(status == 0, f"SIGTERM with a slow and an idle client: exit {status} after {took:.1f} s")
    senders.running = False
    idle.close()
    service.stop()


def registrations_at_signal(service, helper, first, count, number):
    """Sends `count` registrations, one a connection, and then signal `number`;
    the numbers each reply gave (None where it gave none)."""
    names = write_results(helper, service.upload, first, count)
    connections = [service.connect() for _ in names]
    for connection, name in zip(connections, names):
        connection.sendall(get(REGISTRATION + name))
    time.sleep(0.3)
    service.signal(number)
    answered = []
    for connection in connections:
        replies = exchange(connection, b"")
        answered.append(reply_numbers(replies[0].body.decode()) if replies else None)
    return answered


def stop_with_queued_registrations(server, root, salt, cert, key, helper):
    service = Service(server, root, salt, cert, key, {"OMBRIX_SERVER_THREADS": "1"})
    answered = registrations_at_signal(service, helper, 1000, 16, signal.SIGTERM)
    status = service.stop()
    stored = sqlite3.connect(os.path.join(service.data, "results.sqlite")).execute(
        "SELECT id, filename_salt FROM results").fetchall()
    check(status == 0, f"exit status {status}")
    check(all(answered), f"registrations queued at SIGTERM answered: {sum(1 for a in answered if a)} of 16")
    check(sorted(a for a in answered if a) == sorted(stored), f"stored {len(stored)}, answered {answered}")


def sighup(server, root, salt, cert, key, helper):
    service = Service(server, root, salt, cert, key, {"OMBRIX_SERVER_THREADS": "1"})
    answered = registrations_at_signal(service, helper, 1100, 4, signal.SIGHUP)
    check(all(answered), f"registrations in flight at SIGHUP: {answered}")
    time.sleep(0.5)
    check(service.process.poll() is None, f"running after SIGHUP (exit {service.process.poll()})")
    check(normal_pages(service, 1) == [200], "still serving after SIGHUP")
    check(service.logged("SIGHUP"), "SIGHUP is logged")
    check(service.stop() == 0, "SIGTERM after SIGHUP ends with 0")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    server, helper, salt = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), read_salt(sys.argv[3])
    allow_many_sockets()
    root = tempfile.mkdtemp(prefix="ombrix-hostile-")
    try:
        cert, key = make_certificate(root)
        service = Service(server, os.path.join(root, "shared"), salt, cert, key,
                          {"OMBRIX_SERVER_CONNECTIONS_PER_CLIENT": str(PER_CLIENT)})
        for case in [slow_and_idle, per_address_cap, ranges, header_limits, framing]:
            print("--", case.__name__, flush=True)
            case(service)
        print("-- methods_on_registration", flush=True)
        methods_on_registration(service, helper)
        check(service.stop() == 0, "the shared server stops with 0")
        print("-- stop_with_attackers", flush=True)
        stop_with_attackers(server, os.path.join(root, "stop"), salt, cert, key)
        print("-- stop_with_queued_registrations", flush=True)
        stop_with_queued_registrations(server, os.path.join(root, "queued"), salt, cert, key, helper)
        print("-- sighup", flush=True)
        sighup(server, os.path.join(root, "hup"), salt, cert, key, helper)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
