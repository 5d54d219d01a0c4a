#!/usr/bin/env python3
"""Loads an HTML report in headless Chromium and checks the rendered page:
every chart canvas exists and has been drawn on, the results table has 16
rows, and the console shows no error. Saves a screenshot beside the report.
With --error-bars, also that each ratio chart has its intervals and runs
drawn, and that the middle of an interval is painted dark on the canvas
(the line, not the bar's colour or a run's white dot).

Usage: browser_check.py CHROMIUM REPORT.html SCREENSHOT.png [--error-bars]

Chromium is driven over its DevTools protocol on a pipe (file descriptors 3
and 4 of the browser, messages separated by NUL bytes), so no port is opened.
"""
import base64
import json
import os
import pathlib
import select
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT_S = 60
EXPECTED_CANVASES = ["chart-tresk", "chart-cpu", "chart-memory"]
EXPECTED_RESULT_ROWS = 16
RATIO_CANVASES = ["chart-cpu", "chart-memory"]
# The darkest of the pixels across an interval's line at its middle: the
# line is black and two pixels wide, so at least one pixel is all line.
DARKEST_LINE_CHANNEL = 60

# Runs in the page: for each canvas, whether Chart.js owns it and whether any
# pixel has been painted; and the number of rows of the results table.
PAGE_STATE = """
(() => {
  const data = document.getElementById('chart-data');
  const described = data ? JSON.parse(data.textContent) : [];
  // The pixels across the first bounded interval's line at its middle, and
  // the darkest channel maximum among them.
  function intervalLine(canvas, chart) {
    const d = described.find(x => x.canvas === canvas.id);
    if (!d) return null;
    for (let i = 0; i < d.datasets.length; i++) {
      const intervals = d.datasets[i].intervals || [];
      for (let j = 0; j < intervals.length; j++) {
        const v = intervals[j];
        if (!v || v[0] === null || v[1] === null) continue;
        const bar = chart.getDatasetMeta(i).data[j];
        const scale = chart.scales.y;
        const dpr = chart.currentDevicePixelRatio || 1;
        const y = Math.round((scale.getPixelForValue(v[0]) + scale.getPixelForValue(v[1])) / 2 * dpr);
        const x = Math.round(bar.x * dpr);
        const pixels = canvas.getContext('2d').getImageData(x - 2, y, 5, 1).data;
        let darkest = 255;
        for (let p = 0; p < pixels.length; p += 4) {
          if (pixels[p + 3] === 255) darkest = Math.min(darkest, Math.max(pixels[p], pixels[p + 1], pixels[p + 2]));
        }
        return { dataset: i, index: j, x: x, y: y, darkest: darkest };
      }
    }
    return null;
  }
  const canvases = Array.from(document.querySelectorAll('canvas')).map(c => {
    const context = c.getContext('2d');
    const pixels = context.getImageData(0, 0, c.width, c.height).data;
    let painted = 0;
    for (let i = 3; i < pixels.length; i += 4) if (pixels[i] !== 0) painted++;
    const chart = typeof Chart !== 'undefined' ? Chart.getChart(c) : undefined;
    return { id: c.id, width: c.width, height: c.height, painted: painted, chart: !!chart,
             spread: (chart && chart.$ombrixSpread) || null, line: chart ? intervalLine(c, chart) : null };
  });
  return JSON.stringify({
    canvases: canvases,
    resultRows: document.querySelectorAll('#results tbody tr').length,
  });
})()
"""


class Browser:
    def __init__(self, chromium, profile, extra_args=()):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        args = [chromium, "--headless=new", "--remote-debugging-pipe", "--disable-gpu",
                "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                "--user-data-dir=" + profile, "--window-size=1280,2400", *extra_args]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses root otherwise

        def child_pipes():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.process = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=child_pipes,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def close(self):
        try:
            self.send("Browser.close")
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no answer from Chromium")
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if ready:
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise RuntimeError("Chromium closed the pipe")
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + TIMEOUT_S
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self.events.append(answer)

    def wait_for_event(self, method, deadline):
        while True:
            for event in self.events:
                if event.get("method") == method:
                    return event
            self.events.append(self._read_message(deadline))


def console_errors(events):
    errors = []
    for event in events:
        method, params = event.get("method"), event.get("params", {})
        if method == "Runtime.exceptionThrown":
            errors.append(params["exceptionDetails"].get("text", "exception"))
        elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            errors.append(" ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", [])))
        elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
            errors.append(params["entry"].get("text", ""))
    return errors


def check(chromium, report, screenshot, *options):
    profile = tempfile.mkdtemp(prefix="ombrix-chromium-")
    browser = Browser(chromium, profile)
    try:
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            browser.send(domain + ".enable", session=session)
        browser.send("Page.navigate", {"url": pathlib.Path(report).resolve().as_uri()}, session=session)
        browser.wait_for_event("Page.loadEventFired", time.monotonic() + TIMEOUT_S)

        state = None
        deadline = time.monotonic() + TIMEOUT_S
        while time.monotonic() < deadline:
            answer = browser.send("Runtime.evaluate", {"expression": PAGE_STATE, "returnByValue": True},
                                  session=session)
            state = json.loads(answer["result"]["value"])
            if all(c["painted"] > 0 for c in state["canvases"]) and len(state["canvases"]) >= 3:
                break
            time.sleep(0.2)

        shot = browser.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True},
                            session=session)
        pathlib.Path(screenshot).write_bytes(base64.b64decode(shot["data"]))
        errors = console_errors(browser.events)
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)

    failures = []
    ids = [c["id"] for c in state["canvases"]]
    if ids != EXPECTED_CANVASES:
        failures.append(f"canvases {ids}, expected {EXPECTED_CANVASES}")
    for canvas in state["canvases"]:
        if not canvas["chart"] or canvas["painted"] == 0 or canvas["width"] == 0:
            failures.append(f"canvas {canvas['id']} not drawn: {canvas}")
    if state["resultRows"] != EXPECTED_RESULT_ROWS:
        failures.append(f"results table has {state['resultRows']} rows, expected {EXPECTED_RESULT_ROWS}")
    if "--error-bars" in options:
        for canvas in state["canvases"]:
            if canvas["id"] not in RATIO_CANVASES:
                continue
            spread, line = canvas["spread"], canvas["line"]
            if not spread or spread["intervals"] == 0 or spread["runs"] == 0:
                failures.append(f"canvas {canvas['id']}: no error bars drawn: {spread}")
            if not line or line["darkest"] > DARKEST_LINE_CHANNEL:
                failures.append(f"canvas {canvas['id']}: no interval line on the canvas: {line}")
    failures += [f"console error: {e}" for e in errors]
    print(json.dumps(state, indent=1))
    print(f"screenshot: {screenshot}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5) or (len(sys.argv) == 5 and sys.argv[4] != "--error-bars"):
        sys.exit(__doc__)
    sys.exit(check(*sys.argv[1:]))
