#!/usr/bin/env python3
"""The results service's memory while it reads large evidence files: every
registration comes with an evidence file just under the 16 MiB limit, signed
and bound to its results file, holding one test's iterations as millions of
small figures (the costliest JSON to parse for its size; refused afterwards
for holding more than 100 iterations).

  evidence_parse_memory.py OMBRIX_SERVER SERVICE_HELPER SALT_FILE [REGISTRATIONS [THREADS]]

Starts ombrix-server (SQLite, plain HTTP on loopback) with THREADS worker
threads (default 16), writes REGISTRATIONS distinct results files (default
16) with the service helper and such an evidence file beside each, registers
them all from THREADS clients at once while sampling the server's resident
memory every 5 ms, and prints the resident memory before, the peak during
and one second after, in MiB, the time taken, and a line
  BENCH program=evidence_parse_memory figure=... before=... peak=... after=... seconds=...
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
import urllib.request

LIMIT = 16 * 1024 * 1024


def read_salt(path):
    text = open(path, encoding="ascii").read()
    return re.search(r'R"ombrix_salt\((.*)\)ombrix_salt"', text, re.S).group(1).encode("ascii")


def signed(text, salt):
    return text + b"\nChecksum: " + hashlib.sha1(text + salt).hexdigest().upper().encode("ascii") + b"\n"


def evidence_for(results_path, salt):
    stored = open(results_path, "rb").read().rsplit(b"\nChecksum: ", 1)[1].strip()
    head = (b'{"schema_version": 1, "results_file": "%s", "results_checksum": "%s", '
            b'"tests": [{"number": 0, "iterations": [' % (os.path.basename(results_path).encode(), stored))
    tail = b"]}]}"
    count = (LIMIT - 4096 - len(head) - len(tail)) // 2
    return signed(head + b",".join([b"1"] * count) + tail, salt)


def resident_kib(pid):
    return int(re.search(r"VmRSS:\s+(\d+) kB", open(f"/proc/{pid}/status").read()).group(1))


class Sampler(threading.Thread):
    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peak, self.running = pid, 0, True

    def run(self):
        while self.running:
            self.peak = max(self.peak, resident_kib(self.pid))
            time.sleep(0.005)


def register(address, name):
    with urllib.request.urlopen(f"{address}/baselines/V10/upload-linux.php?userFile={name}", timeout=300) as r:
        return r.status


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    server, helper, salt = sys.argv[1], sys.argv[2], read_salt(sys.argv[3])
    registrations = int(sys.argv[4]) if len(sys.argv) > 4 else 16
    threads = int(sys.argv[5]) if len(sys.argv) > 5 else 16
    root = tempfile.mkdtemp(prefix="ombrix-evidence-")
    upload, data = os.path.join(root, "upload"), os.path.join(root, "data")
    os.makedirs(upload)
    os.makedirs(data)
    names = subprocess.run([helper, "results", upload, "1", str(registrations)], check=True, capture_output=True,
                           text=True).stdout.split()
    for name in names:
        open(os.path.join(upload, name + ".json"), "wb").write(evidence_for(os.path.join(upload, name), salt))
    env = dict(os.environ, OMBRIX_SERVER_LISTEN="127.0.0.1:0", OMBRIX_SERVER_UPLOAD_DIR=upload,
               OMBRIX_SERVER_DATA_DIR=data, OMBRIX_SERVER_SALT=salt.decode("ascii"),
               OMBRIX_SERVER_THREADS=str(threads), OMBRIX_SERVER_UPLOADED="remove")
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
        left_out = []
        threading.Thread(target=lambda: [left_out.append(l) for l in process.stderr if "evidence left out" in l],
                         daemon=True).start()
        time.sleep(1)
        before = resident_kib(process.pid)
        sampler = Sampler(process.pid)
        sampler.start()
        start = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(threads) as pool:
            statuses = sorted(set(pool.map(lambda name: register(address, name), names)))
        seconds = time.monotonic() - start
        sampler.running = False
        sampler.join()
        time.sleep(1)
        after = resident_kib(process.pid)
        print(f"{registrations} registrations with a {LIMIT // 1024 // 1024} MiB evidence file each, "
              f"{threads} threads: replies {statuses}, {len(left_out)} evidence files left out, {seconds:.1f} s")
        print(f"resident memory: before {before / 1024:.1f} MiB, peak {sampler.peak / 1024:.1f} MiB, "
              f"after {after / 1024:.1f} MiB")
        print(f"BENCH program=evidence_parse_memory figure=\"16 MiB evidence\" unit=MiB before={before / 1024:.1f} "
              f"peak={sampler.peak / 1024:.1f} after={after / 1024:.1f} seconds={seconds:.1f}")
    finally:
        process.send_signal(signal.SIGTERM)
        process.wait(30)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
