#!/usr/bin/env python3
"""ombrix-server over HTTPS on loopback, through the real binary: fair to
every client under costly requests, and the smaller faults found from
outside.

  fair_service.py OMBRIX_SERVER HELPER SALT_FILE

- Turns: a client with costly requests queued does not keep another
  client's page waiting behind them; a registration waiting to read its
  evidence holds no worker, and one without evidence does not wait there.
- Connections: the server holds no more TLS connections than its memory
  budget allows; a refused stretch is logged once; an IPv6 client is one
  client for its whole /64 (in a network namespace of its own).
- Framing: HTTP/1.0 with Transfer-Encoding, and Content-Length as a list,
  get 400 and a close; every close of a TLS connection sends close_notify.
- The rest: evidence not stored is said in the reply and the log; the
  stop deadline drops requests not yet begun; a misspelt setting in the
  environment is refused; inline scripts run only by their hash.

Orders, not times, show the turns: what finished before a request was
answered, counted from the replies as they arrive.
"""
import concurrent.futures
import hashlib
import base64
import os
import re
import resource
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "submission", "service"))
from results_service import make_certificate, read_salt  # noqa: E402
from service_process import (REGISTRATION, Service, allow_many_sockets, check, closed_by_server, exchange,  # noqa: E402
                             finish, get, read_reply, reply_numbers, write_evidence, write_results)

HEAVY = "/api/results?pageSize=200"
PAGE = "/processors"
STOP_DEADLINE = 5
IDLE_DEADLINE = 5
TLS_CONNECTION_KIB = 96  # what a TLS connection is counted at (README: Settings)


class Arrivals:
    """Requests sent on connections of their own, their replies read as they
    come: the order in which they were answered."""

    def __init__(self):
        self.order, self.lock, self.threads = [], threading.Lock(), []

    def send(self, label, connection, request):
        connection.sendall(request)

        def wait():
            try:
                reply = read_reply(connection.makefile("rb"))
            except (OSError, ValueError):
                reply = None
            with self.lock:
                self.order.append((label, reply))

        thread = threading.Thread(target=wait, daemon=True)
        thread.start()
        self.threads.append(thread)

    def wait(self, timeout=300):
        for thread in self.threads:
            thread.join(timeout)
        return self.order

    def answered(self):
        with self.lock:
            return len(self.order)

    def before(self, label, kind, since=0):
        """How many answers of `kind` came before the one labelled `label`,
        counting from the `since`-th answer on."""
        with self.lock:
            labels = [entry[0] for entry in self.order]
        if label not in labels:
            return None
        return sum(1 for other in labels[since:labels.index(label)] if other.startswith(kind))


def still_waiting(arrivals, sent, threads, what):
    """The answers already given when the other client's request goes out.
    Four turns of every worker must still be waiting, or the case shows
    nothing (on a fast machine the costly requests may all be done)."""
    done = arrivals.answered()
    check(sent - done >= 4 * threads,
          f"{what} still waiting when the other client came: {sent - done}, want {4 * threads} or more")
    return done


def answered_soon(ahead, threads):
    """Answered before the requests that were waiting, bar those the workers
    had in hand and the replies still on their way to the client (a turn of
    each worker, and one more): a server taking requests in the order they
    came would answer at least twice as many first."""
    return ahead is not None and ahead < 2 * threads


def register(service, name, source="127.0.0.1"):
    replies = exchange(service.connect(source), get(REGISTRATION + name))
    return replies[0] if replies else None


def fill_with_evidence(service, helper, salt, count):
    names = write_results(helper, service.upload, 1, count)
    write_evidence(service.upload, names, salt)
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        stored = sum(1 for reply in pool.map(lambda name: register(service, name), names)
                     if reply and reply.status == 200)
    check(stored == count, f"results with evidence registered: {stored} of {count}")


def costly_requests_leave_workers(service, threads):
    """One address sends twice as many costly requests as there are
    workers; another address's page is answered before they are."""
    arrivals = Arrivals()
    heavy = 8 * threads
    for n in range(heavy):
        arrivals.send(f"heavy{n}", service.connect("127.0.20.1"), get(HEAVY))
    time.sleep(0.2)
    done = still_waiting(arrivals, heavy, threads, "costly requests")
    arrivals.send("page", service.connect("127.0.20.2"), get(PAGE))
    arrivals.wait()
    ahead = arrivals.before("page", "heavy", since=done)
    print(f"   costly requests: {heavy - done} waiting when the page was asked for, {ahead} answered before it", flush=True)
    statuses = sorted({reply.status for _, reply in arrivals.order if reply})
    check(statuses == [200], f"every reply 200: {statuses}")
    check(answered_soon(ahead, threads),
          f"costly replies to one address before another address's page: {ahead}, want fewer than {2 * threads}")


def evidence_waits_hold_no_worker(service, helper, salt, threads):
    """Registrations with large evidence files from one address; another
    address's registration without evidence and its page are answered
    before them."""
    bulky = write_results(helper, service.upload, 5000, 6 * threads)
    write_evidence(service.upload, bulky, salt, values=999000)
    plain = write_results(helper, service.upload, 6000, 1)[0]
    arrivals = Arrivals()
    for name in bulky:
        arrivals.send("bulky " + name, service.connect("127.0.21.1"), get(REGISTRATION + name))
    time.sleep(0.2)
    done = still_waiting(arrivals, len(bulky), threads, "registrations with large evidence")
    arrivals.send("plain", service.connect("127.0.21.2"), get(REGISTRATION + plain))
    arrivals.send("page", service.connect("127.0.21.2"), get(PAGE))
    order = arrivals.wait()
    for label in ["plain", "page"]:
        ahead = arrivals.before(label, "bulky", since=done)
        print(f"   registrations with large evidence: {len(bulky) - done} waiting, {ahead} answered before {label}",
              flush=True)
        check(answered_soon(ahead, threads),
              f"registrations with large evidence answered before {label}: {ahead}, want fewer than {2 * threads}")
    answered = [reply_numbers(reply.body.decode()) for label, reply in order if reply and label != "page"]
    check(all(answered) and len(answered) == len(bulky) + 1, f"every registration answered: {len(answered)}")


def evidence_not_kept_is_said(service, helper, salt):
    """The same results file again under a new name, now with evidence: the
    evidence is not stored, and the reply and the log say so."""
    first = write_results(helper, service.upload, 7000, 1)[0]
    contents = open(os.path.join(service.upload, first), "rb").read()
    again = first.replace(".ox", "1.ox")
    with open(os.path.join(service.upload, again), "wb") as out:
        out.write(contents)
    write_evidence(service.upload, [again], salt)
    replies = [register(service, first), register(service, again)]
    numbers = [reply_numbers(reply.body.decode()) if reply else None for reply in replies]
    check(numbers[0] and numbers[0] == numbers[1], f"both registered as one result: {numbers}")
    said = replies[1].body.decode() if replies[1] else ""
    check(f"Evidence: left out: {again}.json: these results were registered before (as {numbers[0][0]})" in said,
          f"the reply says the evidence was not stored: {said!r}")
    time.sleep(0.2)
    check(service.logged(f"registered {numbers[0][0]}, its evidence left out: {re.escape(again)}.json: these results"),
          "the log says the evidence was not stored")


def scripts_only_by_hash(service):
    """No inline script runs but those the policy names by hash, and every
    inline script a page has is one of them."""
    listing = exchange(service.connect(), get(PAGE))[0].body.decode()
    model = re.search(r'href="(/processor\?model=[^"]+)"', listing)
    check(model, "the processors page links a model")
    reply = exchange(service.connect(), get(model.group(1).replace("&amp;", "&")))[0]
    policy = reply.headers.get("content-security-policy", "")
    scripts = re.search(r"script-src ([^;]*)", policy)
    sources = scripts.group(1).split() if scripts else []
    check("'unsafe-inline'" not in sources, f"script-src allows no inline script: {policy}")
    inline = re.findall(rb"<script>(.*?)</script>", reply.body, re.S)
    check(reply.status == 200 and inline, f"a page with charts has its drawing script inline: {reply.status}")
    for script in inline:
        digest = "'sha256-" + base64.b64encode(hashlib.sha256(script).digest()).decode("ascii") + "'"
        check(digest in sources, f"the inline script's hash {digest} is in script-src: {sources}")


def framing(service):
    """Framings a proxy could read otherwise than the server: 400, and
    nothing more is read from that connection."""
    cases = [
        ("HTTP/1.0 with Transfer-Encoding",
         b"POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n0\r\n\r\n"),
        ("Content-Length as a list", b"GET /processors HTTP/1.1\r\nHost: x\r\nContent-Length: 0, 0\r\n\r\n"),
        ("Content-Length as a list of unlike", b"GET /processors HTTP/1.1\r\nHost: x\r\nContent-Length: 0, 3\r\n\r\nabc"),
    ]
    for what, request in cases:
        connection = service.connect()
        replies = exchange(connection, request + get(PAGE), replies=2)
        seen = [reply.status for reply in replies]
        check(seen == [400], f"{what}, a request pipelined after it: {seen}, want [400] and the connection closed")


def tls_close_notify(service, cert):
    """However the server closes a TLS connection, it says so first."""
    context = ssl.create_default_context(cafile=cert)
    context.options &= ~ssl.OP_IGNORE_UNEXPECTED_EOF  # an end without close_notify is an error
    cases = [
        ("after Connection: close", b"GET /processors HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
        ("after a refusal", b"GET /processors HTTP/1.1\r\nHost: x\r\nContent-Length: 0, 0\r\n\r\n"),
        ("when a kept-alive connection's wait for a request ends", get(PAGE)),
    ]
    for what, request in cases:
        raw = socket.create_connection(("127.0.0.1", service.port), timeout=IDLE_DEADLINE + 10)
        connection = context.wrap_socket(raw, server_hostname="127.0.0.1", suppress_ragged_eofs=False)
        connection.sendall(request)
        ending = "no end"
        try:
            while connection.recv(65536):
                pass
            ending = "close_notify"
        except ssl.SSLEOFError:
            ending = "closed without close_notify"
        except OSError as error:
            ending = f"{type(error).__name__}: {error}"
        check(ending == "close_notify", f"TLS {what}: {ending}")
        connection.close()


def start_refused(server, env, args=()):
    """Exit status and standard error of a start that should be refused."""
    try:
        run = subprocess.run([server, *args], env=env, capture_output=True, text=True, timeout=20)
        return run.returncode, run.stderr
    except subprocess.TimeoutExpired:
        return None, "still running"


def misspelt_settings(server, root, salt):
    upload, data = os.path.join(root, "upload"), os.path.join(root, "data")
    os.makedirs(upload, exist_ok=True)
    os.makedirs(data, exist_ok=True)
    base = dict(os.environ, OMBRIX_SERVER_LISTEN="127.0.0.1:0", OMBRIX_SERVER_UPLOAD_DIR=upload,
                OMBRIX_SERVER_DATA_DIR=data, OMBRIX_SERVER_SALT=salt.decode("ascii"))
    config = os.path.join(root, "server.conf")
    with open(config, "w") as out:
        out.write("OMBRIX_SERVER_TREADS=4\n")
    os.chmod(config, 0o600)
    cases = [("in the environment", dict(base, OMBRIX_SERVER_TREADS="4"), (), "sets OMBRIX_SERVER_TREADS, which is not"),
             ("in the settings file", base, ("--config", config), "line 1: expected one of the settings")]
    for where, env, args, expected in cases:
        status, said = start_refused(server, env, args)
        check(status == 2 and expected in said, f"a misspelt setting {where}: exit {status}, {said!r}")


def memory_budget(server, root, salt, cert, key):
    """A budget of 1 MiB holds ten TLS connections; the next ones are
    closed, and one line says so."""
    service = Service(server, root, salt, cert, key, {"OMBRIX_SERVER_CONNECTION_MEMORY": "1"})
    held = 1024 // TLS_CONNECTION_KIB
    context = ssl.create_default_context(cafile=cert)
    answered, connections = [], []
    for n in range(held + 2):
        try:
            raw = socket.create_connection(("127.0.0.1", service.port), timeout=10,
                                           source_address=(f"127.0.23.{1 + n}", 0))
            connection = context.wrap_socket(raw, server_hostname="127.0.0.1")
            connections.append(connection)
            replies = exchange(connection, get(PAGE))
            answered.append(bool(replies) and replies[0].status == 200)
            if answered[-1]:
                connection.sendall(b"GET / HTTP/1.1\r\n")  # a request under way: not idle, not closed
        except OSError:
            answered.append(False)
    check(answered == [True] * held + [False, False],
          f"TLS connections served within a 1 MiB budget: {answered}, want {held} of {held + 2}")
    time.sleep(0.5)  # the log read to its end
    lines = [line for line in service.log if "closing new connections" in line]
    check(len(lines) == 1, f"the refused stretch is logged once: {lines}")
    for connection in connections:
        connection.close()
    check(service.stop() == 0, "the budget's server stops with 0")


def refusals_logged_once(server, root, salt, cert, key):
    """A full server refuses 64 connections of an address that has none
    open: one line for the stretch."""
    descriptors = 100  # the server then holds 16 connections at most
    service = Service(server, root, salt, cert, key, {"OMBRIX_SERVER_CONNECTIONS_PER_CLIENT": "8"},
                      open_files=descriptors)
    held = [socket.create_connection(("127.0.0.1", service.port), source_address=(f"127.0.24.{1 + n // 4}", 0))
            for n in range(16)]
    time.sleep(0.5)
    refused = [socket.create_connection(("127.0.0.1", service.port), source_address=("127.0.24.99", 0))
               for _ in range(64)]
    time.sleep(1)
    check(all(closed_by_server(c, 0.01) for c in refused), "connections beyond the server's 16 are closed")
    lines = [line for line in service.log if "closing new connections" in line]
    check(len(lines) == 1, f"64 refusals while full, lines logged: {len(lines)}")
    for connection in held + refused:
        connection.close()
    service.stop()


def stop_drops_queued(server, root, salt, cert, key):
    """SIGTERM with 300 costly requests queued (each a page of its own, so
    none is made once for all): the process is gone soon after the stop
    deadline, not once it has made every page."""
    service = Service(server, root, salt, cert, key, {"OMBRIX_SERVER_THREADS": "2"})
    connections = []
    for n in range(300):
        connections.append(service.connect(f"127.0.25.{1 + n // 30}"))
        connections[-1].sendall(get(f"/api/results?pageSize={200 - n % 100}"))
    time.sleep(1)
    began = time.monotonic()
    service.signal(15)
    try:
        status = service.process.wait(STOP_DEADLINE + 5)
    except subprocess.TimeoutExpired:
        status = None
    print(f"   SIGTERM with 300 costly requests queued: exit {status} after {time.monotonic() - began:.1f} s")
    check(status == 0, f"SIGTERM with 300 costly requests queued: exit {status} within {STOP_DEADLINE + 5} s")
    if status is None:
        service.process.kill()
    check(service.logged("dropping [1-9][0-9]* requests not yet begun"), "the requests dropped are logged")
    for connection in connections:
        connection.close()
    service.stop()


def ipv6_clients(server, salt_file):
    """Runs `ipv6_by_64` in a network namespace of its own, where the
    loopback device may have any addresses."""
    run = subprocess.run(["unshare", "--net", sys.executable, os.path.abspath(__file__), "--ipv6", server, salt_file],
                         capture_output=True, text=True, timeout=120)
    print(run.stdout, end="")
    check(run.returncode == 0, f"IPv6 clients by their /64 (in a network namespace): {run.returncode} {run.stderr}")


def ipv6_by_64(server, salt_file):
    for command in [["ip", "link", "set", "lo", "up"]] + [
            ["ip", "-6", "addr", "add", address, "dev", "lo", "nodad"]
            for address in ["fd00:1::1/64", "fd00:1::2/64", "fd00:1::3/64", "fd00:2::1/64"]]:
        subprocess.run(command, check=True)
    root = tempfile.mkdtemp(prefix="ombrix-ipv6-")
    try:
        cert, key = make_certificate(root)
        service = Service(server, root, read_salt(salt_file), cert, key,
                          {"OMBRIX_SERVER_CONNECTIONS_PER_CLIENT": "8"}, listen="[fd00:1::1]:0")

        def connections(source, count):
            return [socket.create_connection(("fd00:1::1", service.port), source_address=(source, 0))
                    for _ in range(count)]

        same = connections("fd00:1::2", 6) + connections("fd00:1::3", 6)
        other = connections("fd00:2::1", 6)
        time.sleep(1)
        closed = [sum(1 for c in group if closed_by_server(c, 0.01)) for group in (same, other)]
        check(closed == [4, 0], f"12 connections from two addresses of one /64, 6 from another /64, "
                                f"8 a client: closed {closed}, want [4, 0]")
        check(service.logged("from fd00:1::/64"), "the refusal names the /64")
        for connection in same + other:
            connection.close()
        service.stop()
    finally:
        shutil.rmtree(root, ignore_errors=True)
    finish()


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--ipv6":
        return ipv6_by_64(sys.argv[2], sys.argv[3])
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    server, helper, salt = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), read_salt(sys.argv[3])
    allow_many_sockets()
    root = tempfile.mkdtemp(prefix="ombrix-fair-")
    threads = 4
    try:
        cert, key = make_certificate(root)
        shared = os.path.join(root, "shared")
        service = Service(server, shared, salt, cert, key, {"OMBRIX_SERVER_THREADS": str(threads)})
        print("-- filling", flush=True)
        fill_with_evidence(service, helper, salt, 200)
        for case, arguments in [(costly_requests_leave_workers, (threads,)),
                                (evidence_waits_hold_no_worker, (helper, salt, threads)),
                                (evidence_not_kept_is_said, (helper, salt)), (scripts_only_by_hash, ()),
                                (framing, ()), (tls_close_notify, (cert,))]:
            print("--", case.__name__, flush=True)
            case(service, *arguments)
        check(service.stop() == 0, "the shared server stops with 0")
        print("-- stop_drops_queued", flush=True)
        stop_drops_queued(server, shared, salt, cert, key)
        for case in [memory_budget, refusals_logged_once]:
            print("--", case.__name__, flush=True)
            case(server, os.path.join(root, case.__name__), salt, cert, key)
        print("-- misspelt_settings", flush=True)
        misspelt_settings(server, os.path.join(root, "settings"), salt)
        print("-- ipv6_clients", flush=True)
        ipv6_clients(server, sys.argv[3])
    finally:
        shutil.rmtree(root, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
