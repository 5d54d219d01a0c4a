"""ombrix-server as the scripted tests and benches run it: a process in a
scratch directory with its log collected, raw HTTP(S) exchanges with it, and
the checks a script counts.

Every server started here gets SIGTERM when the script dies, and is killed at
the script's exit whatever happened.
"""
import atexit
import ctypes
import hashlib
import json
import os
import re
import resource
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

LOOPBACK = "127.0.0.1"
SEPARATOR = b"\nChecksum: "
PR_SET_PDEATHSIG = 1
REGISTRATION = "/baselines/V10/upload-linux.php?userFile="
failures = []
started = []  # every server process, killed at exit whatever happened


def die_with_parent():
    """The child gets SIGTERM if this script is killed (a test time-out)."""
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


@atexit.register
def kill_leftovers():
    for process in started:
        if process.poll() is None:
            process.kill()
            process.wait()


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)
    return condition


def finish():
    print("FAILED:" if failures else "passed", len(failures), "failure(s)")
    sys.exit(1 if failures else 0)


def allow_many_sockets():
    """Hostile cases hold hundreds of connections: the soft limit raised to the hard one."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def sign(yaml_text, salt):
    return yaml_text + SEPARATOR + hashlib.sha1(yaml_text + salt).hexdigest().upper().encode("ascii")


def signed_evidence(document, salt):
    """An evidence file's text: the JSON document and its checksum line."""
    text = json.dumps(document, separators=(",", ":")).encode("utf-8")
    return text + SEPARATOR + hashlib.sha1(text + salt).hexdigest().upper().encode("ascii") + b"\n"


def evidence_for(results_path, salt, iterations=100, values=0):
    """The evidence file of the results file at `results_path`, signed and
    bound to it as the program writes one: every test run `iterations`
    times, clean, on one kind. With `values`, the first test's iterations
    are that many small figures instead (a file the service reads and
    parses, then leaves out for holding more than a test's runs)."""
    name = os.path.basename(results_path)
    checksum = open(results_path, "rb").read().rsplit(SEPARATOR, 1)[1].strip().decode("ascii")
    tests = [{"number": t, "iterations": [1000.0 + t + 0.37 * i for i in range(iterations)], "verdicts": ["clean"],
              "placement_kinds": ["Cortex-A72"]} for t in range(16)]
    if values:
        tests[0]["iterations"] = [1] * values
    return signed_evidence({"schema_version": 1, "results_file": name, "results_checksum": checksum,
                            "machine": {"processor_kinds": "4\u00d7 Cortex-A72 1800 MHz"}, "tests": tests}, salt)


def write_evidence(directory, names, salt, **shape):
    """An evidence file beside each named results file in `directory`."""
    for name in names:
        with open(os.path.join(directory, name + ".json"), "wb") as out:
            out.write(evidence_for(os.path.join(directory, name), salt, **shape))


def resident_kib(pid):
    status = open(f"/proc/{pid}/status").read()
    return int(re.search(r"VmRSS:\s+(\d+) kB", status).group(1))


def write_results(helper, directory, first, count):
    """COUNT signed results files written by the helper program; their names."""
    run = subprocess.run([helper, "results", directory, str(first), str(count)], capture_output=True, text=True,
                         check=True)
    return run.stdout.split()


def reply_numbers(body):
    found = re.search(r"Success: true\s+DBId: (\d+)\s+filenameSalt: (\d+)", body)
    return (int(found.group(1)), int(found.group(2))) if found else None


class Service:
    """ombrix-server in a scratch directory; its log collected."""

    def __init__(self, server, root, salt, cert=None, key=None, extra=None, listen=LOOPBACK + ":0",
                 open_files=None):
        self.upload = os.path.join(root, "upload")
        self.data = os.path.join(root, "data")
        os.makedirs(self.upload, exist_ok=True)
        os.makedirs(self.data, exist_ok=True)
        env = dict(os.environ)
        env.update({"OMBRIX_SERVER_LISTEN": listen, "OMBRIX_SERVER_UPLOAD_DIR": self.upload,
                    "OMBRIX_SERVER_DATA_DIR": self.data, "OMBRIX_SERVER_SALT": salt.decode("ascii")})
        if cert:
            env.update({"OMBRIX_SERVER_CERT_FILE": cert, "OMBRIX_SERVER_KEY_FILE": key})
        env.update(extra or {})
        self.context = ssl.create_default_context(cafile=cert) if cert else None
        def prepare_child():
            die_with_parent()
            if open_files:  # soft and hard: the server cannot raise it
                resource.setrlimit(resource.RLIMIT_NOFILE, (open_files, open_files))

        self.process = subprocess.Popen([server], env=env, stderr=subprocess.PIPE, text=True,
                                        errors="replace", preexec_fn=prepare_child)
        started.append(self.process)
        self.log = []
        self.address = None
        ready = threading.Event()

        def collect():
            for line in self.process.stderr:
                self.log.append(line.rstrip("\n"))
                found = re.search(r"listening on (https?://\S+)", line)
                if found:
                    self.address = found.group(1)
                    ready.set()
            ready.set()

        self.reader = threading.Thread(target=collect, daemon=True)
        self.reader.start()
        ready.wait(30)
        if not self.address:
            self.stop()
            raise RuntimeError("ombrix-server did not start:\n" + "\n".join(self.log))
        self.port = int(self.address.rsplit(":", 1)[1])

    def connect(self, source=LOOPBACK, timeout=30):
        """A connection to the server from the loopback address `source`,
        through TLS when the server speaks it."""
        raw = socket.create_connection((LOOPBACK, self.port), timeout=timeout, source_address=(source, 0))
        return self.context.wrap_socket(raw, server_hostname=LOOPBACK) if self.context else raw

    def logged(self, pattern):
        return any(re.search(pattern, line) for line in self.log)

    def signal(self, number):
        self.process.send_signal(number)

    def stop(self, timeout=30):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(timeout=timeout)
        self.reader.join(5)
        return status


def fetch(url, context=None, method="GET", timeout=30):
    """(status, body) of a request."""
    try:
        request = urllib.request.Request(url, method=method)
        with urllib.request.urlopen(request, context=context, timeout=timeout) as reply:
            return reply.status, reply.read().decode("utf-8")
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode("utf-8")


class Reply:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body


def read_reply(stream, head_only=False):
    """One reply from a buffered reader of a connection: its status, headers
    (lower-case names) and body (by Content-Length); None when the
    connection closed first."""
    line = stream.readline(65536)
    if not line:
        return None
    status = int(line.split()[1])
    headers = {}
    while True:
        line = stream.readline(65536)
        if line in (b"\r\n", b"\n", b""):
            break
        name, _, value = line.decode("latin-1").partition(":")
        headers.setdefault(name.strip().lower(), value.strip())
    length = 0 if head_only else int(headers.get("content-length", "0"))
    body = stream.read(length) if length else b""
    return Reply(status, headers, body)


def exchange(connection, data, replies=1, head_only=False):
    """Sends `data` (in one write) and reads up to `replies` replies."""
    connection.sendall(data)
    stream = connection.makefile("rb")
    answers = []
    for _ in range(replies):
        try:
            reply = read_reply(stream, head_only)
        except (OSError, ValueError):
            reply = None
        if reply is None:
            break
        answers.append(reply)
    return answers


def closed_by_server(connection, within):
    """Whether the server closed `connection` within `within` seconds
    (whatever it sent before closing is read and dropped)."""
    deadline = time.monotonic() + within
    try:
        while time.monotonic() < deadline:
            connection.settimeout(max(0.01, deadline - time.monotonic()))
            if not connection.recv(65536):
                return True
    except (socket.timeout, TimeoutError):
        return False
    except OSError:
        return True
    return False


def get(path, host="x"):
    return f"GET {path} HTTP/1.1\r\nHost: {host}\r\n\r\n".encode("ascii")
