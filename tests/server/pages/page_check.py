#!/usr/bin/env python3
"""Loads pages of a running results service in headless Chromium and checks
each as a reader would see it: every chart canvas has an id, is owned by
Chart.js and has been painted (a history's chart with its intervals); the console shows no error; no request of
the page failed (a missing chart library fails the page); and at a phone's
width the page does not run off the side of the screen (wide tables scroll
in their own box). Saves NAME.png (desktop) and NAME-phone.png per page.

Usage: page_check.py CHROMIUM SCREENSHOT_DIR URL [URL...] [--ca-file CERT.pem]

With --ca-file, Chromium accepts that certificate (and only that one) for
HTTPS, by the SHA-256 of its public key. Without it, a test server's own
certificate is accepted only when every address is on loopback (127.0.0.1,
::1, localhost); any other server must have a certificate Chromium trusts.
Prints one line per page; exits 0 only when every page passes.
"""
import argparse
import base64
import hashlib
import importlib.util
import json
import pathlib
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.parse

# The Browser class drives Chromium over its DevTools pipe; it lives with the
# report's browser test.
_BROWSER_CHECK = pathlib.Path(__file__).resolve().parents[2] / "report" / "browser_check.py"
_spec = importlib.util.spec_from_file_location("browser_check", _BROWSER_CHECK)
browser_check = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(browser_check)

TIMEOUT_S = 60
PHONE = {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True}

# Runs in the page: each canvas with its id, whether Chart.js owns it and how
# many pixels are painted; and how wide the document is against the window.
PAGE_STATE = """
(() => {
  const canvases = Array.from(document.querySelectorAll('canvas')).map(c => {
    const pixels = c.getContext('2d').getImageData(0, 0, c.width || 1, c.height || 1).data;
    let painted = 0;
    for (let i = 3; i < pixels.length; i += 4) if (pixels[i] !== 0) painted++;
    const chart = typeof Chart !== 'undefined' ? Chart.getChart(c) : undefined;
    // The intervals a chart's shown data sets hold, and those it drew.
    let expected = 0;
    if (chart) chart.data.datasets.forEach((set, i) => {
      if (set.intervals && chart.isDatasetVisible(i)) expected += set.intervals.filter(v => v).length;
    });
    return { id: c.id, width: c.width, height: c.height, painted: painted, chart: !!chart,
             intervals: chart && chart.$ombrixIntervals !== undefined ? chart.$ombrixIntervals : null,
             expectedIntervals: expected };
  });
  return JSON.stringify({ canvases: canvases, title: document.title, library: typeof Chart !== 'undefined',
                          scrollWidth: document.documentElement.scrollWidth,
                          innerWidth: window.innerWidth });
})()
"""


def spki_hash(cert_file):
    """Base64 of the SHA-256 of the certificate's public key, as Chromium's
    --ignore-certificate-errors-spki-list takes it."""
    pem = pathlib.Path(cert_file).read_text()
    der = ssl.PEM_cert_to_DER_cert(pem)
    public_key = subprocess.run(["openssl", "x509", "-inform", "DER", "-noout", "-pubkey"], input=der,
                                capture_output=True, check=True).stdout
    spki = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "DER"], input=public_key,
                          capture_output=True, check=True).stdout
    return base64.b64encode(hashlib.sha256(spki).digest()).decode()


def on_loopback(url):
    return urllib.parse.urlsplit(url).hostname in ("127.0.0.1", "::1", "localhost")


def screenshot_name(url, taken):
    """A file name from the page's address: /compare?ids=1,2 -> compare_ids_1_2,
    / -> latest."""
    address = urllib.parse.urlsplit(url)
    page = address.path.rsplit("/", 1)[-1].replace(".php", "") or "latest"
    name = page + "_" + urllib.parse.unquote(address.query)
    name = re.sub(r"[^A-Za-z0-9]+", "_", name).strip("_")[:80]
    unique, n = name, 2
    while unique in taken:
        unique, n = f"{name}-{n}", n + 1
    taken.add(unique)
    return unique


def session_events(browser, session):
    return [e for e in browser.events if e.get("sessionId") == session]


def failed_requests(events):
    failures = []
    for event in events:
        method, params = event.get("method"), event.get("params", {})
        if method == "Network.responseReceived" and params["response"]["status"] >= 400:
            failures.append(f"{params['response']['status']} {params['response']['url']}")
        elif method == "Network.loadingFailed" and not params.get("canceled"):
            failures.append(f"{params.get('errorText', 'failed')} (request {params.get('requestId')})")
    return failures


def wait_for_load(browser, session, deadline):
    while not any(e.get("method") == "Page.loadEventFired" for e in session_events(browser, session)):
        browser.events.append(browser._read_message(deadline))


def page_state(browser, session):
    answer = browser.send("Runtime.evaluate", {"expression": PAGE_STATE, "returnByValue": True}, session=session)
    return json.loads(answer["result"]["value"])


def wait_for_charts(browser, session):
    """Polls until every canvas is a painted chart, at once when the page
    has loaded without the chart library, or until the time is up."""
    deadline = time.monotonic() + TIMEOUT_S
    while True:
        state = page_state(browser, session)
        done = not state["library"] or all(c["chart"] and c["painted"] > 0 for c in state["canvases"])
        if done or time.monotonic() > deadline:
            return state
        time.sleep(0.2)


def capture(browser, session, path):
    shot = browser.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True},
                        session=session)
    path.write_bytes(base64.b64decode(shot["data"]))


def canvas_failures(state):
    failures = []
    for canvas in state["canvases"]:
        if not canvas["id"]:
            failures.append("a canvas without an id")
        if not canvas["chart"] or canvas["painted"] == 0 or canvas["width"] == 0:
            failures.append(f"canvas {canvas['id']} not drawn by Chart.js: {canvas}")
        # A history's chart draws each shown version's interval through its point.
        if canvas["id"].startswith("chart-history") and (canvas.get("intervals") or 0) < canvas["expectedIntervals"]:
            failures.append(f"canvas {canvas['id']} drew {canvas.get('intervals')} of its "
                            f"{canvas['expectedIntervals']} intervals: {canvas}")
    return failures


def check_page(browser, url, screenshot_dir, name):
    target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    failures = []
    try:
        for domain in ("Page", "Runtime", "Log", "Network"):
            browser.send(domain + ".enable", session=session)
        navigation = browser.send("Page.navigate", {"url": url}, session=session)
        if navigation.get("errorText"):
            return [f"cannot load: {navigation['errorText']}"], {"canvases": []}
        wait_for_load(browser, session, time.monotonic() + TIMEOUT_S)
        state = wait_for_charts(browser, session)
        failures += canvas_failures(state)
        capture(browser, session, screenshot_dir / f"{name}.png")

        browser.send("Emulation.setDeviceMetricsOverride", PHONE, session=session)
        time.sleep(0.5)  # Chart.js redraws on the resize
        phone = wait_for_charts(browser, session)
        failures += [f"at phone width: {f}" for f in canvas_failures(phone)]
        if phone["scrollWidth"] > phone["innerWidth"]:
            failures.append(f"at phone width the page is {phone['scrollWidth']} px wide, "
                            f"the screen {phone['innerWidth']} px")
        capture(browser, session, screenshot_dir / f"{name}-phone.png")

        events = session_events(browser, session)
        failures += [f"request failed: {f}" for f in failed_requests(events)]
        failures += [f"console error: {e}" for e in browser_check.console_errors(events)]
        return failures, state
    finally:
        browser.send("Target.closeTarget", {"targetId": target})


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("chromium")
    parser.add_argument("screenshot_dir")
    parser.add_argument("urls", nargs="+", metavar="URL")
    parser.add_argument("--ca-file", help="the HTTPS server's certificate (PEM) to accept")
    args = parser.parse_args()

    screenshot_dir = pathlib.Path(args.screenshot_dir)
    screenshot_dir.mkdir(parents=True, exist_ok=True)
    extra = ["--window-size=1280,900"]  # a desktop screen; screenshots take the whole page
    if args.ca_file:
        extra.append("--ignore-certificate-errors-spki-list=" + spki_hash(args.ca_file))
    elif all(on_loopback(url) for url in args.urls):
        extra.append("--ignore-certificate-errors")
    profile = tempfile.mkdtemp(prefix="ombrix-pages-")
    browser = browser_check.Browser(args.chromium, profile, extra)
    failed = 0
    taken = set()
    try:
        for url in args.urls:
            name = screenshot_name(url, taken)
            try:
                failures, state = check_page(browser, url, screenshot_dir, name)
            except (TimeoutError, RuntimeError) as error:
                failures, state = [str(error)], {"canvases": []}
            charts = len(state["canvases"])
            if failures:
                failed += 1
                print(f"FAIL {url}: " + "; ".join(failures))
            else:
                print(f"PASS {url}: {charts} chart(s) drawn, screenshot {screenshot_dir / name}.png")
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
