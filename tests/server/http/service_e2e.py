#!/usr/bin/env python3
"""The results service with real parts: a loopback FTP server writing into
the upload directory, ombrix-server over HTTPS with a test certificate, and
the real program submitting.

  service_e2e.py submit  OMBRIX OMBRIX_SERVER SALT_FILE CHROMIUM PAGE_CHECK ARTEFACT_DIR
      A short full run (-r 3 -d 1 --submit) registers its results; its page
      shows them; the same file again gets the same numbers; a second file
      (a hostile processor name) is registered; refusals over HTTP; the
      display, compare and processor pages load in headless Chromium with
      their charts drawn (screenshots kept in ARTEFACT_DIR).
  service_e2e.py lifecycle OMBRIX_SERVER SALT_FILE DEVELOPMENT_SALT_FILE
      Start-up refusals with their messages (and no password in them),
      --check-config and its warning of the development salt, the request
      log's cleaning and refusal reasons, and SIGTERM with a request in
      flight: the request is answered, the exit status 0.
"""
import contextlib
import ftplib
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "submission", "service"))
from results_service import checksum_verifies, make_certificate, read_salt, start_ftp  # noqa: E402
from service_process import LOOPBACK, SEPARATOR, Service, check, fetch, finish, reply_numbers, sign  # noqa: E402

HOSTILE = "<script>alert(1)</script>\"'&"


def ftp_put(port, path, name):
    with ftplib.FTP() as ftp:
        ftp.connect(LOOPBACK, port, timeout=30)
        ftp.login("ombrix", "secret")
        with open(path, "rb") as source:
            ftp.storbinary("STOR " + name, source)


def register(service, name, context):
    return fetch(f"{service.address}/baselines/V10/upload-linux.php?userFile={name}", context)


def submit(ombrix, server, salt_file, chromium, page_check, artefacts):
    salt = read_salt(salt_file)
    root = tempfile.mkdtemp(prefix="ombrix-service-")
    os.makedirs(artefacts, exist_ok=True)
    service = ftp = None
    try:
        cert, key = make_certificate(root)
        context = ssl.create_default_context(cafile=cert)
        service = Service(server, root, salt, cert, key)
        ftp = start_ftp(service.upload)
        run_dir = os.path.join(root, "run")
        os.makedirs(run_dir)

        # The unchanged program, its settings from the environment only.
        env = dict(os.environ, HOME=run_dir, OMBRIX_FTP_HOST=f"{LOOPBACK}:{ftp.port}", OMBRIX_FTP_USER="ombrix",
                   OMBRIX_FTP_PASSWORD="secret", OMBRIX_WEB_HOST=f"{LOOPBACK}:{service.port}",
                   OMBRIX_CA_FILE=cert)
        run = subprocess.run([ombrix, "-r", "3", "-d", "1", "--submit"], cwd=run_dir, env=env,
                             capture_output=True, text=True, timeout=900)
        print(run.stdout[-1500:])
        check(run.returncode == 0, f"ombrix -r 3 -d 1 --submit exited {run.returncode}: {run.stderr[-800:]}")
        shown = re.search(r"Results submitted: (https://\S+display\.php\?id=(\d+))", run.stdout)
        check(shown is not None, "no 'Results submitted:' address in the output")
        if not shown:
            return
        display_url = shown.group(1)
        submitted = sorted(f for f in os.listdir(run_dir) if re.fullmatch(r"BL_\d+\.ox", f))
        check(len(submitted) >= 1, f"results files in the run directory: {submitted}")
        submitted_file = os.path.join(run_dir, submitted[-1])
        contents = open(submitted_file, "rb").read()
        check(checksum_verifies(contents, salt), "the submitted file verifies with the salt")
        # The results file and its evidence, uploaded together, put away together.
        archived = sorted(os.listdir(os.path.join(service.data, "archive")))
        check(len(archived) == 2 and archived[0].endswith(submitted[-1])
              and archived[1] == archived[0] + ".json", f"archive holds {archived}")
        left = [f for f in os.listdir(service.upload) if f.endswith(".ox")]
        check(left == [], f"upload directory left with {left}")

        # The display page shows the run's own figures.
        status, page = fetch(display_url, context)
        check(status == 200, f"display page status {status}")
        integer = re.search(rb"CPU_INTEGER_MATH: ([0-9.e+]+)", contents)
        check(integer is not None, "the file has an Integer Math result")
        if integer:
            value = float(integer.group(1))
            check(str(int(value)) in page or str(round(value)) in page,
                  f"display page shows the Integer Math figure {value}")
        for label in ["CPU Tresk", "Memory Tresk", "Integer Math", "Memory Latency", "Million Operations/s"]:
            check(label in page, f"display page lacks {label!r}")

        # The same file again: the first registration's numbers.
        status, first_reply = fetch(f"{service.address}/api/results/{shown.group(2)}", context)
        check(status == 200, f"API result status {status}")
        evidence = json.loads(first_reply).get("evidence") or {}
        check(evidence.get("signature") == "signed" and evidence.get("tests"),
              f"the submitted evidence is not with the result: {evidence!r:.200}")
        ftp_put(ftp.port, submitted_file, "BL_1.ox")
        status, body = register(service, "BL_1.ox", context)
        dbid_salt = shown.group(2)
        numbers = reply_numbers(body)
        check(status == 200 and numbers is not None, f"second registration: {status} {body!r}")
        if numbers:
            check(f"{numbers[0]}{numbers[1]:05d}" == dbid_salt, f"second registration got {numbers}, "
                  f"the first {dbid_salt}")

        # A second machine with a hostile processor name, signed like the program signs.
        yaml_text = contents[:contents.rfind(SEPARATOR)].decode("utf-8")
        yaml_text = re.sub(r"(\n\s*Processor: ).*", lambda m: m.group(1) + "'" + HOSTILE.replace("'", "''") + "'",
                           yaml_text, count=1)
        yaml_text = re.sub(r"(SUMM_CPU: )([0-9.]+)", lambda m: m.group(1) + str(float(m.group(2)) * 1.5),
                           yaml_text, count=1)
        hostile_path = os.path.join(root, "BL_2.ox")
        open(hostile_path, "wb").write(sign(yaml_text.encode("utf-8"), salt))
        ftp_put(ftp.port, hostile_path, "BL_2.ox")
        status, body = register(service, "BL_2.ox", context)
        hostile = reply_numbers(body)
        check(status == 200 and hostile is not None, f"hostile-name registration: {status} {body!r}")
        hostile_id = f"{hostile[0]}{hostile[1]:05d}" if hostile else "0"
        status, page = fetch(f"{service.address}/baselines/V10/display.php?id={hostile_id}", context)
        check(status == 200 and "<script>alert(1)" not in page and "&lt;script&gt;alert(1)" in page,
              "the hostile processor name is shown as text")

        # Refusals through the real server: nothing stored for them.
        for name, expected_status, words in [("../BL_1.ox", 400, "without a path"),
                                              ("BL_404.ox", 404, "no uploaded file named BL_404.ox")]:
            status, body = register(service, urllib.request.quote(name, safe=""), context)
            check(status == expected_status and body.startswith("Success: false\n") and words in body,
                  f"refusal of {name!r}: {status} {body!r}")
        status, body = fetch(f"{service.address}/api/results", context)
        check(status == 200 and '"total":2' in body.replace(" ", ""), f"two results stored: {body[:200]}")
        # Searches: by processor model, by OS and time range, a date that is no day.
        for query, expected_status, words in [
                ("/?processor=" + urllib.request.quote(HOSTILE), 200, "1 result"),
                ("/api/results?os=Debian%20GNU%2FLinux%2012%20(bookworm)&from=2000-01-01&to=2199-12-31", 200,
                 '"total":2'),
                ("/api/results?from=2000-01-01&to=2000-12-31", 200, '"total":0'),
                ("/?from=2023-02-30", 400, "must be a day written YYYY-MM-DD"),
                ("/compare?ids=" + dbid_salt, 400, "two to eight")]:
            status, body = fetch(service.address + query, context)
            check(status == expected_status and words in body.replace('": ', '":'),
                  f"{query}: {status} {body[:300]!r}")
        wrong_salt = "00001" if dbid_salt.endswith("00000") else "00000"
        status, _ = fetch(f"{service.address}/baselines/V10/display.php?id={dbid_salt[:-5]}{wrong_salt}", context)
        check(status == 404, f"a display id with the wrong salt: {status}")

        # The pages in a real browser.
        urls = [display_url, f"{service.address}/compare?ids={dbid_salt},{hostile_id}",
                f"{service.address}/processors"]
        status, processors = fetch(f"{service.address}/api/processors", context)
        for match in re.finditer(r'"processorModel":"((?:[^"\\]|\\.)*)"', processors):
            if "script" not in match.group(1):
                urls.append(f"{service.address}/processor?model={urllib.request.quote(match.group(1))}")
                break
        browser = subprocess.run([sys.executable, page_check, chromium, artefacts] + urls + ["--ca-file", cert],
                                 capture_output=True, text=True, timeout=300)
        print(browser.stdout, browser.stderr)
        check(browser.returncode == 0, "pages in Chromium")
    finally:
        if service:
            status = service.stop()
            check(status == 0, f"ombrix-server exited {status} on SIGTERM")
            print("\n".join(service.log[-12:]))
            check(any(re.search(r" GET /baselines/V10/upload-linux.php 200 [0-9.]+ ms$", line)
                      for line in service.log), "a log line per request with method, path, status and time")
        if ftp:
            ftp.close_all()
        shutil.rmtree(root, ignore_errors=True)


def start_refused(server, env, args=(), wrapper=()):
    """(status, stdout, stderr); status None when the server did not end in time."""
    try:
        run = subprocess.run([*wrapper, server, *args], env=env, capture_output=True, text=True, timeout=20)
    except subprocess.TimeoutExpired as expired:
        text = [part.decode("utf-8", "replace") if isinstance(part, bytes) else part or ""
                for part in (expired.stdout, expired.stderr)]
        return None, text[0], text[1]
    return run.returncode, run.stdout, run.stderr


def with_hosts_file(root, line):
    """A command prefix running the server where /etc/hosts holds `line` only
    (a mount namespace of its own), or None where that cannot be had."""
    hosts = os.path.join(root, "hosts")
    open(hosts, "w").write(line + "\n")
    wrapper = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
               f'mount --bind "{hosts}" /etc/hosts && exec "$0" "$@"']
    probe = subprocess.run(wrapper + ["true"], capture_output=True, text=True)
    return wrapper if probe.returncode == 0 else None


def refused_starts(server, root, base, salt):
    upload, data = base["OMBRIX_SERVER_UPLOAD_DIR"], base["OMBRIX_SERVER_DATA_DIR"]
    bad_cert = os.path.join(root, "cert.pem")
    open(bad_cert, "w").write("not a certificate\n")
    incoming = os.path.join(data, "archive", "incoming")
    os.makedirs(incoming)
    fifo = os.path.join(root, "chart.fifo")
    os.mkfifo(fifo)
    # (what, environment, words of the reason, words the messages must never hold)
    cases = [
        ("unreadable certificate", dict(base, OMBRIX_SERVER_CERT_FILE=os.path.join(root, "none.pem"),
                                        OMBRIX_SERVER_KEY_FILE=bad_cert), "cannot be used", []),
        ("not a certificate", dict(base, OMBRIX_SERVER_CERT_FILE=bad_cert, OMBRIX_SERVER_KEY_FILE=bad_cert),
         "cannot be used", []),
        ("missing upload directory", dict(base, OMBRIX_SERVER_UPLOAD_DIR=os.path.join(root, "none")),
         "OMBRIX_SERVER_UPLOAD_DIR", []),
        ("database cannot be opened", dict(base, OMBRIX_SERVER_DATABASE="sqlite:" + root + "/none/r.sqlite"),
         "cannot open the database", []),
        ("database server absent", dict(base, OMBRIX_SERVER_DATABASE="postgresql://u:hidden@127.0.0.1:1/r"),
         "cannot open the database", ["hidden"]),
        ("key-value database setting", dict(base, OMBRIX_SERVER_DATABASE="host=127.0.0.1 password=S3cr3tKV dbname=x"),
         "cannot open the database", ["S3cr3tKV"]),
        ("unencoded @ in the password", dict(base, OMBRIX_SERVER_DATABASE="postgresql://u:S3cr@tAt@127.0.0.1:1/r"),
         "percent-encoded", ["S3cr", "tAt"]),
        ("no salt", {k: v for k, v in base.items() if k != "OMBRIX_SERVER_SALT"}, "OMBRIX_SERVER_SALT missing", []),
        ("upload directory is the data directory", dict(base, OMBRIX_SERVER_UPLOAD_DIR=data),
         "are the same directory", []),
        ("upload directory in the archive", dict(base, OMBRIX_SERVER_UPLOAD_DIR=incoming),
         "OMBRIX_SERVER_UPLOAD_DIR is inside OMBRIX_SERVER_DATA_DIR", []),
        ("upload directory is /", dict(base, OMBRIX_SERVER_UPLOAD_DIR="/"), "is the root directory", []),
        ("chart library /dev/zero", dict(base, OMBRIX_SERVER_CHART_JS="/dev/zero"), "is not a regular file", []),
        ("chart library a FIFO", dict(base, OMBRIX_SERVER_CHART_JS=fifo), "is not a regular file", []),
    ]
    for what, env, words, secrets in cases:
        for args in [(), ("--check-config",)]:
            status, out, err = start_refused(server, env, args)
            leaked = [secret for secret in secrets + [salt] if secret in out + err]
            check(status == 2 and words in err and not leaked, f"{what} {args}: exit {status}, {err.strip()!r}")

    # A name that resolves to every address is no loopback address, however it is written.
    wrapper = with_hosts_file(root, "0.0.0.0 localhost")
    if wrapper is None:
        print("note: no mount namespace here; the resolved-address check is left to the unit tests")
    else:
        status, out, err = start_refused(server, dict(base, OMBRIX_SERVER_LISTEN="localhost:18090"),
                                         ["--check-config"], wrapper)
        check(status == 2 and "localhost is 0.0.0.0, not one" in err, f"localhost as 0.0.0.0: {status} {err!r}")


def development_salt_warning(server, base, development_salt):
    warning = "WARNING: OMBRIX_SERVER_SALT is the development salt"
    for salt, warned in [(development_salt, True), ("k" * 128, False)]:
        status, out, err = start_refused(server, dict(base, OMBRIX_SERVER_SALT=salt), ["--check-config"])
        check(status == 0 and (warning in err) == warned and salt not in out + err,
              f"--check-config with {'the development' if warned else 'another'} salt: {status} {err!r}")


def request_log(service, salt):
    """Refusal reasons and cleaned paths in the log; a malformed request's line names its client."""
    yaml_text = b"BaselineInfo: {TimeStamp: 20260101000000}"
    open(os.path.join(service.upload, "BL_7.ox"), "wb").write(sign(yaml_text, b"another salt"))
    status, _ = fetch(f"{service.address}/baselines/V10/upload-linux.php?userFile=BL_7.ox")
    check(status == 422, f"a file signed with another salt: {status}")
    fetch(service.address + "/%C2%9Bx%E2%80%A8y%E2%80%AEz%1B[2J")
    with contextlib.closing(socket.create_connection((LOOPBACK, service.port), timeout=30)) as connection:
        connection.sendall(b"GARBAGE\r\n\r\n")
        connection.recv(65536)
    time.sleep(0.3)
    logged = "\n".join(service.log)
    check(re.search(r"upload-linux\.php 422 [0-9.]+ ms refused: the checksum does not match", logged),
          "the refusal's reason in the request log")
    check(" GET /?x?y?z?[2J 404 " in logged, "the path cleaned of C1 controls, separators, overrides and escapes")
    check(not any(c in logged for c in ["\u009b", "\u2028", "\u202e", "\x1b"]), "no raw control in the log")
    check(re.search(r"Z 127\.0\.0\.1 - - 400 [0-9.]+ ms refused: malformed request", logged),
          f"a malformed request logged with its client: {logged[-300:]!r}")


def lifecycle(server, salt_file, development_salt_file):
    salt = read_salt(salt_file).decode("ascii")
    development_salt = read_salt(development_salt_file).decode("ascii")
    root = tempfile.mkdtemp(prefix="ombrix-lifecycle-")
    try:
        upload, data = os.path.join(root, "upload"), os.path.join(root, "data")
        os.makedirs(upload)
        os.makedirs(data)
        base = dict(os.environ, OMBRIX_SERVER_LISTEN=LOOPBACK + ":0", OMBRIX_SERVER_UPLOAD_DIR=upload,
                    OMBRIX_SERVER_DATA_DIR=data, OMBRIX_SERVER_SALT=salt)
        refused_starts(server, root, base, salt)
        status, out, err = start_refused(server, base, ["--check-config"])
        check(status == 0 and "configuration OK" in out and salt not in out, f"--check-config: {status} {out!r}")
        development_salt_warning(server, base, development_salt)
        status, out, err = start_refused(server, base, ["--frobnicate"])
        check(status == 2 and "unknown option" in err, f"unknown option: {status} {err!r}")

        # SIGTERM while a request is half sent: it is still answered.
        service = Service(server, root, salt.encode("ascii"))
        request_log(service, salt)
        with contextlib.closing(socket.create_connection((LOOPBACK, service.port), timeout=30)) as connection:
            connection.sendall(b"GET /api/processors HTTP/1.1\r\nHost: x\r\n")
            time.sleep(0.3)
            service.process.send_signal(signal.SIGTERM)
            time.sleep(0.5)
            connection.sendall(b"Connection: close\r\n\r\n")
            answer = b""
            while True:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                answer += chunk
        check(answer.startswith(b"HTTP/1.1 200"), f"the request in flight: {answer[:80]!r}")
        status = service.stop()
        check(status == 0, f"exit status after SIGTERM: {status}")
        check(any("stopping on SIGTERM" in line for line in service.log), "the stop is logged")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    commands = {"submit": (submit, 6), "lifecycle": (lifecycle, 3)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands or len(sys.argv) != commands[sys.argv[1]][1] + 2:
        sys.exit(__doc__)
    function, _ = commands[sys.argv[1]]
    function(*[os.path.abspath(a) if os.path.exists(a) else a for a in sys.argv[2:]])
    finish()
