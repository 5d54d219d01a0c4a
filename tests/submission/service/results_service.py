#!/usr/bin/python3
"""A results service on loopback for the submission tests.

An FTP server that accepts uploads into its top directory, an HTTPS server
with a certificate made here with openssl that registers uploaded files, a
port that accepts connections and never answers (for time-outs) and a port
where nothing listens. It prints one line,

    READY ftp=P https=P silent=P closed=P cert=PATH

and runs until its standard input closes, so it cannot outlive its test.

Registration: GET /baselines/V10/upload-linux.php?userFile=NAME answers
"Success: true", "DBId: N" (1001, 1002, ...) and "filenameSalt: 42" when
NAME is in the top directory and its checksum verifies with the build's
salt; otherwise "Success: false".

FTP accounts: "ombrix"/"secret" uploads into the top directory;
"misfiled"/"secret" uploads into a sub-directory the registration does not
look into, so its files are "missing".
The FTP server offers no TLS, so the client's request for it is refused and
the upload goes on in plain FTP.
"""

import argparse
import hashlib
import itertools
import logging
import os
import re
import socket
import ssl
import subprocess
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import ThreadedFTPServer

LOOPBACK = "127.0.0.1"
REGISTRATION_PATH = "/baselines/V10/upload-linux.php"
SEPARATOR = b"\nChecksum: "
FILENAME_SALT = 42


def read_salt(path):
    """The salt from the build's generated ChecksumSalt.inc."""
    text = open(path, encoding="ascii").read()
    match = re.search(r'R"ombrix_salt\((.*)\)ombrix_salt"', text, re.S)
    if not match:
        sys.exit(f"results_service: no salt in {path}")
    return match.group(1).encode("ascii")


def checksum_verifies(contents, salt):
    at = contents.rfind(SEPARATOR)
    if at < 0:
        return False
    stored = contents[at + len(SEPARATOR):]
    computed = hashlib.sha1(contents[:at] + salt).hexdigest().upper().encode("ascii")
    return stored == computed


def make_certificate(directory):
    """Self-signed, valid for the address 127.0.0.1 only (not for a name)."""
    cert = os.path.join(directory, "service-cert.pem")
    key = os.path.join(directory, "service-key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "2", "-subj", "/CN=ombrix test results service",
         "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def start_ftp(root):
    authorizer = DummyAuthorizer()
    authorizer.add_user("ombrix", "secret", root, perm="elw")
    misfiled = os.path.join(root, "misfiled")
    os.makedirs(misfiled, exist_ok=True)
    authorizer.add_user("misfiled", "secret", misfiled, perm="elw")
    # Failed logins answer at once (the default waits 3 s), so the wrong-
    # password test need not outwait its time-out.
    settings = {"authorizer": authorizer, "banner": "ombrix test ftp", "auth_failed_timeout": 0}
    handler = type("Handler", (FTPHandler,), settings)
    server = ThreadedFTPServer((LOOPBACK, 0), handler, ioloop=IOLoop())
    server.port = server.socket.getsockname()[1]
    threading.Thread(target=server.serve_forever, kwargs={"timeout": 0.2}, daemon=True).start()
    return server


class Registration(BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path != REGISTRATION_PATH:
            self.answer(404, "Not found\n")
            return
        names = urllib.parse.parse_qs(url.query).get("userFile", [])
        self.answer(200, self.server.register(names[0] if len(names) == 1 else ""))

    def answer(self, status, body):
        data = body.encode("ascii")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


class RegistrationServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, root, salt, context):
        super().__init__((LOOPBACK, 0), Registration)
        self.root, self.salt, self.context = root, salt, context
        self.ids = itertools.count(1001)
        self.lock = threading.Lock()

    def get_request(self):
        # The handshake happens in the request's thread, so a client that
        # rejects the certificate cannot hold up the others.
        conn, address = self.socket.accept()
        return self.context.wrap_socket(conn, server_side=True, do_handshake_on_connect=False), address

    def finish_request(self, request, client_address):
        try:
            request.do_handshake()
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # clients that give up are part of the tests

    def register(self, name):
        path = os.path.join(self.root, name)
        if not name or "/" in name or not os.path.isfile(path):
            return "Success: false\nReason: no such file\n"
        with open(path, "rb") as uploaded:
            if not checksum_verifies(uploaded.read(), self.salt):
                return "Success: false\nReason: checksum\n"
        with self.lock:
            db_id = next(self.ids)
        return f"Success: true\nDBId: {db_id}\nfilenameSalt: {FILENAME_SALT}\n"


def start_https(root, salt, cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = RegistrationServer(root, salt, context)
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    return server


def start_silent():
    """Accepts connections and says nothing."""
    listener = socket.socket()
    listener.bind((LOOPBACK, 0))
    listener.listen(16)
    held = []

    def hold():
        while True:
            try:
                held.append(listener.accept()[0])
            except OSError:
                return

    threading.Thread(target=hold, daemon=True).start()
    return listener


def closed_port():
    probe = socket.socket()
    probe.bind((LOOPBACK, 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True, help="directory for uploads and the certificate")
    parser.add_argument("--salt-file", required=True, help="the build's ChecksumSalt.inc")
    args = parser.parse_args()
    logging.basicConfig(level=logging.WARNING)

    salt = read_salt(args.salt_file)
    uploads = os.path.join(args.root, "uploads")
    os.makedirs(uploads, exist_ok=True)
    cert, key = make_certificate(args.root)
    ftp = start_ftp(uploads)
    https = start_https(uploads, salt, cert, key)
    silent = start_silent()
    print(f"READY ftp={ftp.port} https={https.server_address[1]} "
          f"silent={silent.getsockname()[1]} closed={closed_port()} cert={cert}", flush=True)

    sys.stdin.read()  # returns when the test closes the pipe or ends
    https.shutdown()
    ftp.close_all()
    silent.close()


if __name__ == "__main__":
    main()
