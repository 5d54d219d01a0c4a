#!/usr/bin/env python3
"""What one open connection of each kind costs the results service in
memory, and whether it is given back when they close: the figures the
server counts connections at against OMBRIX_SERVER_CONNECTION_MEMORY.

  connection_memory.py OMBRIX_SERVER SALT_FILE [COUNT]

For each kind, a server of its own (default settings, a large budget) and
COUNT connections (default 1000) from 100 loopback addresses:
- plain: plain HTTP, each having made one request and kept alive;
- silent TLS: HTTPS, each connected and sending nothing;
- TLS: HTTPS, each through its handshake and one request, kept alive.
Prints the server's resident memory idle, with them open (and the cost of
one, in KiB) and two seconds after they closed, and a line
  BENCH program=connection_memory figure=<kind> unit=KiB value=<per connection>
"""
import concurrent.futures
import os
import shutil
import socket
import ssl
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in [("..", "..", "tests", "submission", "service"), ("..", "..", "tests", "server", "http")]:
    sys.path.insert(0, os.path.join(HERE, *folder))
from results_service import make_certificate, read_salt  # noqa: E402
from service_process import Service, allow_many_sockets, exchange, get, resident_kib  # noqa: E402

ADDRESSES = 100
SETTLE = 2  # seconds for the server to take every connection, or let them go


def connect(port, source, context, request):
    raw = socket.create_connection(("127.0.0.1", port), timeout=30, source_address=(source, 0))
    connection = context.wrap_socket(raw, server_hostname="127.0.0.1") if context else raw
    if request and not exchange(connection, get("/processors")):
        raise OSError("no reply")
    return connection


def measure(server, root, salt, kind, count):
    tls = kind != "plain"
    os.makedirs(root)
    cert, key = make_certificate(root) if tls else (None, None)
    # Far more than COUNT of any kind, and the connections' idle deadline
    # outlives the measurement only when they keep a request under way.
    service = Service(server, root, salt, cert, key, {"OMBRIX_SERVER_CONNECTION_MEMORY": "4096",
                                                      "OMBRIX_SERVER_CONNECTIONS_PER_CLIENT": str(count)})
    context = ssl.create_default_context(cafile=cert) if tls else None
    request = kind != "silent TLS"
    per_address = max(1, count // ADDRESSES)
    time.sleep(SETTLE)
    idle = resident_kib(service.process.pid)

    def one(n):
        connection = connect(service.port, f"127.0.30.{1 + n // per_address}", context if request else None,
                             request)
        if request:
            connection.sendall(b"GET / HTTP/1.1\r\n")  # a request under way: not closed as idle
        return connection

    with concurrent.futures.ThreadPoolExecutor(32) as pool:
        connections = list(pool.map(one, range(count)))
    time.sleep(SETTLE)
    held = resident_kib(service.process.pid)
    for connection in connections:
        connection.close()
    time.sleep(SETTLE)
    after = resident_kib(service.process.pid)
    service.stop()
    each = (held - idle) / count
    print(f"{kind:>10}: {count} connections, idle {idle / 1024:.1f} MiB, open {held / 1024:.1f} MiB "
          f"({each:.1f} KiB each), after closing {after / 1024:.1f} MiB", flush=True)
    print(f"BENCH program=connection_memory figure=\"{kind}\" unit=KiB value={each:.1f}", flush=True)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    server, salt = os.path.abspath(sys.argv[1]), read_salt(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) == 4 else 1000
    allow_many_sockets()
    root = tempfile.mkdtemp(prefix="ombrix-connection-memory-")
    try:
        for kind in ["plain", "silent TLS", "TLS"]:
            measure(server, os.path.join(root, kind.replace(" ", "-")), salt, kind, count)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
