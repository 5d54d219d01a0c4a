#!/usr/bin/env python3
"""The many-server setup as the README gives it, under load, with one server
killed and started again.

  many_servers.py OMBRIX_SERVER HELPER SALT_FILE NGINX README

nginx (TLS with a test certificate; the reverse-proxy configuration is read
from the README, only its ports and certificate paths replaced) in front of
two ombrix-server processes on plain HTTP on loopback, both on one
PostgreSQL database (the tests' own server) and one upload directory, which
a loopback FTP server writes into. Several clients upload results files by
FTP and register them through nginx, each registration followed by a page
view; meanwhile one server is killed with SIGKILL and started again.

Then: every registration answered "Success: true" is in the database exactly
once, under its file's name, and its pages (display page and API) show it;
requests failed only around the kill; the restarted server serves again.
Prints registrations per second, p50/p99 of registrations and pages, and the
failures with what they got.
"""
import collections
import ftplib
import http.client
import io
import itertools
import logging
import os
import random
import re
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "submission", "service"))
from results_service import closed_port, make_certificate, read_salt, start_ftp  # noqa: E402
from service_process import (LOOPBACK, REGISTRATION, SEPARATOR, Service, check, die_with_parent,  # noqa: E402
                             finish, reply_numbers, sign, started, write_results)

CLIENTS = 8
LOAD_SECONDS = 30
KILL_AT, RESTART_AT = 10, 14  # seconds into the load
RECOVERY = 10  # seconds after the restart in which failures are still the kill's
TEMPLATES = 6  # results files of as many processor models, made distinct per registration
PAGES = ["/", "/processors", "/api/processors"]
README_PLACES = {  # what the README's configuration names, and what the test puts there
    "listen 443 ssl;": "listen {front} ssl;",
    "127.0.0.1:8080": "127.0.0.1:{a}",
    "127.0.0.1:8081": "127.0.0.1:{b}",
    "/etc/letsencrypt/live/results.example.org/fullchain.pem": "{cert}",
    "/etc/letsencrypt/live/results.example.org/privkey.pem": "{key}",
}
# What Debian's nginx.conf gives a site configuration, in a scratch directory.
NGINX_MAIN = """daemon off;
worker_processes 1;
pid {root}/nginx.pid;
error_log {root}/error.log warn;
events {{ worker_connections 1024; }}
http {{
    access_log off;
    client_body_temp_path {root}/body;
    proxy_temp_path {root}/proxy;
{site}
}}
"""


def readme_proxy_configuration(readme):
    text = open(readme, encoding="utf-8").read()
    found = re.search(r"\*\*A reverse proxy\*\*.*?```\n(.*?)```", text, re.S)
    if not found:
        sys.exit("many_servers: no reverse-proxy configuration in " + readme)
    return found.group(1)


def start_nginx(nginx, readme, root, front, ports, cert, key):
    site = readme_proxy_configuration(readme)
    values = {"front": f"{LOOPBACK}:{front}", "a": ports[0], "b": ports[1], "cert": cert, "key": key}
    for place, replacement in README_PLACES.items():
        check(site.count(place) == 1, f"the README's configuration names {place} once")
        site = site.replace(place, replacement.format(**values))
    directory = os.path.join(root, "nginx")
    os.makedirs(directory)
    configuration = os.path.join(directory, "nginx.conf")
    open(configuration, "w").write(NGINX_MAIN.format(root=directory, site=site))
    # Its output goes to a file: nginx's workers must not hold the test's.
    with open(os.path.join(directory, "output.log"), "w") as output:
        process = subprocess.Popen([nginx, "-p", directory, "-e", os.path.join(directory, "error.log"), "-c",
                                    configuration], stdout=output, stderr=output, preexec_fn=die_with_parent)
    started.append(process)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and process.poll() is None:
        try:
            http.client.HTTPConnection(LOOPBACK, front, timeout=1).connect()
            return process, os.path.join(directory, "error.log")
        except OSError:
            time.sleep(0.1)
    sys.exit("many_servers: nginx did not start: " + open(os.path.join(directory, "error.log")).read())


def start_postgres(helper):
    process = subprocess.Popen([helper, "postgres"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                               preexec_fn=die_with_parent)
    line = process.stdout.readline()
    if not line.startswith("READY "):
        sys.exit("many_servers: the tests' PostgreSQL did not start")
    return process, line.split()[1]


class ResultsFiles:
    """Distinct signed results files, made as they are asked for: the helper's
    files of a few processor models, each copy with a figure of its own and
    signed again."""

    def __init__(self, helper, directory, salt):
        self.salt, self.numbers, self.lock = salt, itertools.count(), threading.Lock()
        self.texts = []
        for name in write_results(helper, directory, 0, TEMPLATES):
            contents = open(os.path.join(directory, name), "rb").read()
            self.texts.append(contents[:contents.rfind(SEPARATOR)])

    def next(self):
        """(upload name, contents) of a file not made before."""
        with self.lock:
            number = next(self.numbers)
        text = re.sub(rb"ME_THREADED: [0-9.e+]+", b"ME_THREADED: %d" % (1000 + number),
                      self.texts[number % len(self.texts)])
        return f"BL_2026121500{100000 + number}.ox", sign(text, self.salt)


class Outcomes:
    """Every request's time, kind, latency and result, from all clients."""

    def __init__(self):
        self.lock = threading.Lock()
        self.requests = []  # (at, kind, milliseconds, ok, what it got)
        self.acknowledged = {}  # upload name: (DBId, filenameSalt)

    def add(self, at, kind, milliseconds, ok, got):
        with self.lock:
            self.requests.append((at, kind, milliseconds, ok, got))


class Client(threading.Thread):
    def __init__(self, front, context, ftp_port, files, outcomes, start, stop):
        super().__init__(daemon=True)
        self.front, self.context, self.ftp_port = front, context, ftp_port
        self.files, self.outcomes, self.start_time, self.stop = files, outcomes, start, stop
        self.web = self.ftp = None

    def get(self, path):
        """(status, body) through nginx, on a kept-alive connection (made anew after a failure)."""
        try:
            if self.web is None:
                self.web = http.client.HTTPSConnection(LOOPBACK, self.front, context=self.context, timeout=30)
            self.web.request("GET", path)
            reply = self.web.getresponse()
            return reply.status, reply.read().decode("utf-8", "replace")
        except (OSError, http.client.HTTPException):
            self.web = None
            raise

    def upload(self, name, contents):
        if self.ftp is None:
            self.ftp = ftplib.FTP()
            self.ftp.connect(LOOPBACK, self.ftp_port, timeout=30)
            self.ftp.login("ombrix", "secret")
        self.ftp.storbinary("STOR " + name, io.BytesIO(contents))

    def timed(self, kind, path):
        began = time.monotonic()
        try:
            status, body = self.get(path)
            got = f"{status} {body.splitlines()[0][:60] if body else ''}"
        except (OSError, http.client.HTTPException) as error:
            status, body, got = None, "", type(error).__name__
        ok = status == 200 and (kind != "registration" or body.startswith("Success: true"))
        self.outcomes.add(began - self.start_time, kind, (time.monotonic() - began) * 1000, ok, got)
        return body if ok else None

    def run(self):
        while not self.stop.is_set():
            name, contents = self.files.next()
            self.upload(name, contents)
            body = self.timed("registration", REGISTRATION + name)
            numbers = reply_numbers(body) if body else None
            if numbers:
                with self.outcomes.lock:
                    self.outcomes.acknowledged[name] = numbers
            self.timed("page", random.choice(PAGES))


def run_load(front, context, ftp_port, files, servers, make_server):
    outcomes = Outcomes()
    stop = threading.Event()
    start = time.monotonic()
    clients = [Client(front, context, ftp_port, files, outcomes, start, stop) for _ in range(CLIENTS)]
    for client in clients:
        client.start()
    time.sleep(KILL_AT)
    servers[0].process.send_signal(signal.SIGKILL)
    servers[0].process.wait()
    killed = time.monotonic() - start
    time.sleep(RESTART_AT - KILL_AT)
    servers[0] = make_server()
    restarted = time.monotonic() - start
    time.sleep(max(0, LOAD_SECONDS - (time.monotonic() - start)))
    stop.set()
    for client in clients:
        client.join(60)
    return outcomes, killed, restarted, time.monotonic() - start


def stored_rows(uri):
    """(id, filename_salt, upload_name) of every stored result, by psql."""
    run = subprocess.run(["psql", uri, "-At", "-F", "|", "-c", "SELECT id, filename_salt, upload_name FROM results"],
                         capture_output=True, text=True, check=True)
    return [line.split("|") for line in run.stdout.splitlines() if line]


def check_stored(uri, outcomes):
    rows = stored_rows(uri)
    names = collections.Counter(name for _, _, name in rows)
    by_name = {name: (int(dbid), int(salt)) for dbid, salt, name in rows}
    check(all(count == 1 for count in names.values()),
          f"one row per file: {[n for n, c in names.items() if c > 1][:5]}")
    missing = [n for n, numbers in outcomes.acknowledged.items() if by_name.get(n) != numbers]
    check(not missing, f"acknowledged and not stored under those numbers: {missing[:5]}")
    return len(rows)


def check_pages(front, context, outcomes, rows, checkers=4):
    """Every acknowledged result's display page and API result, through nginx."""
    acknowledged = list(outcomes.acknowledged.items())
    wrong = []

    def check_share(share):
        connection = http.client.HTTPSConnection(LOOPBACK, front, context=context, timeout=30)

        def fetch(path):
            connection.request("GET", path)
            reply = connection.getresponse()
            return reply.status, reply.read().decode("utf-8", "replace")

        for name, (dbid, salt) in acknowledged[share::checkers]:
            shown = f"{dbid}{salt:05d}"
            status, page = fetch(f"/baselines/V10/display.php?id={shown}")
            api_status, api = fetch(f"/api/results/{shown}")
            if status != 200 or f"Result {shown}:" not in page or api_status != 200 or f'"id":"{shown}"' not in api:
                wrong.append((name, status, api_status))
        if share == 0:
            status, listing = fetch("/api/results?pageSize=1")
            check(status == 200 and f'"total":{rows}' in listing.replace(" ", ""),
                  f"the listing counts {rows}: {listing[:80]}")

    threads = [threading.Thread(target=check_share, args=(share,)) for share in range(checkers)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    check(not wrong, f"acknowledged results whose pages do not show them: {wrong[:5]}")


def percentile(samples, share):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(share * (len(ordered) - 1) + 0.5))] if ordered else 0


def stop_nginx(process):
    """SIGQUIT: nginx's workers finish and leave with their master."""
    process.send_signal(signal.SIGQUIT)
    return process.wait(30)


def report(outcomes, killed, restarted, seconds):
    window = (killed - 1, restarted + RECOVERY)
    print(f"{CLIENTS} clients for {seconds:.1f} s; server A killed at {killed:.1f} s, started again at "
          f"{restarted:.1f} s")
    for kind in ["registration", "page"]:
        done = [r for r in outcomes.requests if r[1] == kind]
        times = [r[2] for r in done if r[3]]
        print(f"  {kind}s: {len(times)} answered, {len(times) / seconds:.0f} a second, p50 {percentile(times, 0.5):.1f}"
              f" ms, p99 {percentile(times, 0.99):.1f} ms")
        print(f"BENCH program=many_servers figure={kind}s_per_second value={len(times) / seconds:.1f}")
        print(f"BENCH program=many_servers figure={kind}_p50 unit=ms value={percentile(times, 0.5):.1f}")
        print(f"BENCH program=many_servers figure={kind}_p99 unit=ms value={percentile(times, 0.99):.1f}")
    failed = [r for r in outcomes.requests if not r[3]]
    outside = [r for r in failed if not window[0] <= r[0] <= window[1]]
    got = collections.Counter(f"{r[1]}: {r[4]}" for r in failed)
    print(f"  failed: {len(failed)} of {len(outcomes.requests)}, {len(outside)} outside "
          f"{window[0]:.0f}-{window[1]:.0f} s; they got: {dict(got)}")
    print(f"BENCH program=many_servers figure=failed value={len(failed)}")
    check(not outside, f"requests failed away from the kill: {outside[:5]}")
    check(len(failed) < len(outcomes.requests) // 20, "few requests fail during the kill")


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    server, helper, salt_file, nginx, readme = [os.path.abspath(a) for a in sys.argv[1:]]
    salt = read_salt(salt_file)
    began = time.monotonic()
    root = tempfile.mkdtemp(prefix="ombrix-many-")
    postgres = ftp = nginx_process = None
    logging.basicConfig(level=logging.WARNING)  # the FTP server's own lines left out
    try:
        postgres, uri = start_postgres(helper)
        cert, key = make_certificate(root)
        ports = [closed_port(), closed_port()]
        shared = {"OMBRIX_SERVER_DATABASE": uri, "OMBRIX_SERVER_CONNECTIONS_PER_CLIENT": "1000",
                  "OMBRIX_SERVER_THREADS": "8", "OMBRIX_SERVER_THREADS_PER_CLIENT": "8"}

        def make_server(number=0):
            return Service(server, os.path.join(root, "service"), salt, extra=shared,
                           listen=f"{LOOPBACK}:{ports[number]}")

        servers = [make_server(0), make_server(1)]
        ftp = start_ftp(servers[0].upload)
        front = closed_port()
        nginx_process, nginx_log = start_nginx(nginx, readme, root, front, ports, cert, key)
        files_dir = os.path.join(root, "client")
        os.makedirs(files_dir)
        files = ResultsFiles(helper, files_dir, salt)
        context = ssl.create_default_context(cafile=cert)

        print(f"  set up in {time.monotonic() - began:.1f} s", flush=True)
        outcomes, killed, restarted, seconds = run_load(front, context, ftp.port, files, servers, make_server)
        report(outcomes, killed, restarted, seconds)
        retried = sum(1 for line in open(nginx_log) if "while connecting to upstream" in line or
                      "upstream prematurely closed" in line or "while reading response header" in line)
        print(f"  nginx logged {retried} requests a server failed (each tried on the other)")
        verifying = time.monotonic()
        rows = check_stored(uri, outcomes)
        check_pages(front, context, outcomes, rows)
        print(f"  checked in {time.monotonic() - verifying:.1f} s")
        print(f"  {len(outcomes.acknowledged)} acknowledged, {rows} stored")
        served_again = [line for line in servers[0].log if re.search(r" GET /baselines/V10/upload-linux\.php 200 ", line)]
        check(served_again, "the restarted server registers again")
        for service in servers:
            check(service.stop() == 0, "a server stops with 0 on SIGTERM")
    finally:
        if nginx_process:
            stop_nginx(nginx_process)
        if ftp:
            ftp.close_all()
        if postgres:
            postgres.stdin.close()
            postgres.wait(60)
        shutil.rmtree(root, ignore_errors=True)
    print(f"many_servers: {time.monotonic() - began:.1f} s in all")
    finish()


if __name__ == "__main__":
    main()
