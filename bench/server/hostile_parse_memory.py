#!/usr/bin/env python3
"""The results service's memory around hostile registrations: validly signed
files whose YAML is deeply nested (flow and block), or at the size limit.

  hostile_parse_memory.py OMBRIX_SERVER SALT_FILE [REGISTRATIONS [THREADS [KIND]]]

Starts ombrix-server (SQLite, plain HTTP on loopback) with THREADS worker
threads (default 16), then for each kind of file registers it REGISTRATIONS
times (default 64) from THREADS clients at once, sampling the server's
resident memory every 5 ms. Prints per kind the resident memory before, the
peak during and the resident memory one second after, in MiB, and a line
  BENCH program=hostile_parse_memory figure=<kind> before=... peak=... after=...
"""
import concurrent.futures
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 100 * 1024


def read_salt(path):
    text = open(path, encoding="ascii").read()
    return re.search(r'R"ombrix_salt\((.*)\)ombrix_salt"', text, re.S).group(1).encode("ascii")


def signed(yaml_text, salt):
    return yaml_text + b"\nChecksum: " + hashlib.sha1(yaml_text + salt).hexdigest().upper().encode("ascii")


# The first warms every worker thread up with a refusal that parses little
# (a flat map at the size limit); the others are about 100 KB each.
KINDS = {
    "flat, 512 KiB": b"Results:\n" + b"".join(b"  K%06d: 1\n" % i for i in range(512 * 1024 // 13 - 64)),
    "flow sequences": b"Results: " + b"[" * (SIZE // 2) + b"]" * (SIZE // 2),
    "flow maps": b"Results: " + b"{a: " * (SIZE // 5) + b"}" * (SIZE // 5),
    "block sequences": b"Results:\n  " + b"- " * (SIZE // 2) + b"x",
}


def resident_kib(pid):
    status = open(f"/proc/{pid}/status").read()
    return int(re.search(r"VmRSS:\s+(\d+) kB", status).group(1))


class Sampler(threading.Thread):
    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peak, self.running = pid, 0, True

    def run(self):
        while self.running:
            self.peak = max(self.peak, resident_kib(self.pid))
            time.sleep(0.005)


def register(address, name):
    """The status and the reply's reason line."""
    try:
        with urllib.request.urlopen(f"{address}/baselines/V10/upload-linux.php?userFile={name}", timeout=60) as r:
            return r.status, ""
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode("utf-8", "replace").split("\n")[1][:60]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    server, salt = sys.argv[1], read_salt(sys.argv[2])
    registrations = int(sys.argv[3]) if len(sys.argv) > 3 else 64
    threads = int(sys.argv[4]) if len(sys.argv) > 4 else 16
    kinds = {k: v for k, v in KINDS.items() if len(sys.argv) <= 5 or k.startswith(sys.argv[5])}
    root = tempfile.mkdtemp(prefix="ombrix-hostile-")
    upload, data = os.path.join(root, "upload"), os.path.join(root, "data")
    os.makedirs(upload)
    os.makedirs(data)
    env = dict(os.environ, OMBRIX_SERVER_LISTEN="127.0.0.1:0", OMBRIX_SERVER_UPLOAD_DIR=upload,
               OMBRIX_SERVER_DATA_DIR=data, OMBRIX_SERVER_SALT=salt.decode("ascii"),
               OMBRIX_SERVER_THREADS=str(threads))
    process = subprocess.Popen([server], env=env, stderr=subprocess.PIPE, text=True)
    try:
        address = None
        for line in process.stderr:
            found = re.search(r"listening on (http://\S+)", line)
            if found:
                address = found.group(1)
                break
        if not address:
            sys.exit("ombrix-server did not start")
        threading.Thread(target=lambda: [None for _ in process.stderr], daemon=True).start()
        print(f"{threads} threads, {registrations} registrations per kind; resident memory in MiB")
        print(f"{'kind':<16} {'status':>6} {'before':>8} {'peak':>8} {'after':>8}  reason")
        for number, (kind, yaml_text) in enumerate(kinds.items()):
            name = f"BL_{number + 1}.ox"
            open(os.path.join(upload, name), "wb").write(signed(yaml_text, salt))
            time.sleep(1)
            before = resident_kib(process.pid)
            sampler = Sampler(process.pid)
            sampler.start()
            with concurrent.futures.ThreadPoolExecutor(threads) as pool:
                replies = set(pool.map(lambda _: register(address, name), range(registrations)))
            sampler.running = False
            sampler.join()
            time.sleep(1)
            after = resident_kib(process.pid)
            shown = ",".join(str(status) for status, _ in sorted(replies))
            reasons = "; ".join(sorted({reason for _, reason in replies}))
            print(f"{kind:<16} {shown:>6} {before / 1024:8.1f} {sampler.peak / 1024:8.1f} {after / 1024:8.1f}  {reasons}")
            print(f"BENCH program=hostile_parse_memory figure=\"{kind}\" unit=MiB before={before / 1024:.1f} "
                  f"peak={sampler.peak / 1024:.1f} after={after / 1024:.1f}")
    finally:
        process.send_signal(signal.SIGTERM)
        process.wait(30)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
