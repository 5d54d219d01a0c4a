#!/usr/bin/env python3
"""Every page of the service, written from sample results with hostile
texts, served over HTTPS on loopback with a certificate made for the test,
and checked in headless Chromium by page_check.py: charts drawn, no console
errors, no failed requests. Then the checker itself must refuse a page
whose chart library is missing and a server whose certificate it was not
given (another one was). The screenshots stay in OUTDIR/screenshots.

Usage: pages_in_browser.py SAMPLE_PAGES CHROMIUM OUTDIR
"""
import http.server
import pathlib
import shutil
import ssl
import subprocess
import sys
import threading

CHART_JS = pathlib.Path("/usr/share/javascript/chart.js/chart.min.js")
CHART_JS_ADDRESS = "/static/chart.min.js"
PAGE_CHECK = pathlib.Path(__file__).resolve().with_name("page_check.py")


def make_certificate(directory, name="cert"):
    cert, key = directory / f"{name}.pem", directory / f"{name}-key.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", str(key), "-out", str(cert)], check=True, capture_output=True)
    return cert, key


class PageServer:
    """Serves the written pages at their addresses (path and query) and
    the chart library, unless told to leave the library out."""

    def __init__(self, pages, cert, key, with_chart_js=True):
        files = dict(pages)
        if with_chart_js:
            files[CHART_JS_ADDRESS] = CHART_JS

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path = files.get(self.path)
                if path is None:
                    self.send_error(404)
                    return
                body = pathlib.Path(path).read_bytes()
                kind = "text/javascript" if str(path).endswith(".js") else "text/html; charset=utf-8"
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.base = f"https://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


def page_check(chromium, screenshots, urls, cert=None):
    args = [sys.executable, str(PAGE_CHECK), chromium, str(screenshots), *urls]
    if cert:
        args += ["--ca-file", str(cert)]
    run = subprocess.run(args, capture_output=True, text=True, timeout=600)
    print(run.stdout, end="")
    print(run.stderr, end="", file=sys.stderr)
    return run


def main(sample_pages, chromium, outdir):
    outdir = pathlib.Path(outdir)
    shutil.rmtree(outdir, ignore_errors=True)
    (outdir / "pages").mkdir(parents=True)
    listing = subprocess.run([sample_pages, str(outdir / "pages")], check=True, capture_output=True, text=True)
    pages = [line.split(" ", 1) for line in listing.stdout.splitlines()]
    cert, key = make_certificate(outdir)
    failures = []

    server = PageServer(pages, cert, key)
    try:
        run = page_check(chromium, outdir / "screenshots", [server.base + address for address, _ in pages], cert)
        if run.returncode != 0 or run.stdout.count("PASS ") != len(pages):
            failures.append("the pages did not all pass")
        other_cert, _ = make_certificate(outdir, "other")
        untrusted = page_check(chromium, outdir / "untrusted", [server.base + pages[0][0]], other_cert)
        if untrusted.returncode == 0 or "ERR_CERT" not in untrusted.stdout:
            failures.append("a certificate other than the one given was accepted")
    finally:
        server.close()

    without_library = PageServer(pages, cert, key, with_chart_js=False)
    try:
        compare = [address for address, _ in pages if address.startswith("/compare")][0]
        run = page_check(chromium, outdir / "without-library", [without_library.base + compare], cert)
        if run.returncode == 0 or "404" not in run.stdout:
            failures.append("a page without its chart library passed")
    finally:
        without_library.close()

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
