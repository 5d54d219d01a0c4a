#!/usr/bin/env python3
"""The report of a crafted results file in headless Chromium: the controls
and bidirectional characters of its texts (ESC, BEL, BS, CR, NUL, U+009B,
U+202E, U+2066) are shown as the terminal shows them, in the order they
were written, nothing reordered; a long name wraps inside the machines
table instead of widening the page.

Usage: hostile_report.py OMBRIX CHROMIUM WORKDIR

The files are written into WORKDIR, with the report and a screenshot.
"""
import base64
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

from browser_check import Browser, TIMEOUT_S, console_errors

HERE = os.path.dirname(os.path.abspath(__file__))
RESULTS_TEMPLATE = os.path.join(HERE, "..", "fixtures", "results", "results_file.yaml")

# As the YAML file writes them (double-quoted escapes), and as the page
# must show them: the terminal's escapes.
PROCESSOR_YAML = r'"ARM \e]0;TT\a A\bB\rC\0D\u009b31m\u202eREVERSED\u2066iso<b> 4 Core 1500 MHz"'
PROCESSOR_SHOWN = "\\x1b]0;TT\\x07 A\\x08B\\rC\\x00D\\u009b31m\\u202eREVERSED\\u2066iso<b>"
LONG_OS = "Debian" + "X" * 300
KINDS = "4\u00d7 \u202eKIND\u2069 + 2\u00d7 B\u2066ig"
KINDS_SHOWN = "4\u00d7 \\u202eKIND\\u2069 + 2\u00d7 B\\u2066ig"
RAW_CONTROLS = [b"\x1b", b"\x07", b"\x08", b"\x00", "\u009b".encode(), "\u202e".encode(), "\u2066".encode(),
                "\u2069".encode()]

# For each row of the machines table: its heading and, per file, the cell's
# text and whether any two characters of it stand on screen in the other
# order than in the text (what a bidirectional override does).
PAGE_STATE = """
(() => {
  function reordered(cell) {
    const boxes = [];
    const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (let i = 0; i < node.length; i++) {
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const rect = range.getBoundingClientRect();
        if (rect.width > 0) boxes.push(rect);
      }
    }
    for (let i = 1; i < boxes.length; i++) {
      const sameLine = Math.abs(boxes[i].top - boxes[i - 1].top) < 2;
      if (sameLine ? boxes[i].left < boxes[i - 1].left - 0.5 : boxes[i].top < boxes[i - 1].top) return true;
    }
    return false;
  }
  const rows = {};
  for (const tr of document.querySelectorAll('#machines tbody tr')) {
    const th = tr.querySelector('th');
    rows[th.textContent] = Array.from(tr.querySelectorAll('td')).map(td => ({
      text: td.textContent, reordered: reordered(td), lines: Math.round(td.getBoundingClientRect().height)}));
  }
  const table = document.getElementById('machines').getBoundingClientRect();
  return JSON.stringify({rows: rows, tableRight: table.right, viewWidth: document.documentElement.clientWidth,
                         pageWidth: document.documentElement.scrollWidth});
})()
"""


def results_file(path, processor=None, os_name=None):
    with open(RESULTS_TEMPLATE) as template:
        text = template.read().replace("@TIMESTAMP@", "20261215132721")
    if processor:
        text = text.replace("Processor: ARM Cortex-A9 4 Core 1500 MHz", "Processor: " + processor)
    if os_name:
        text = text.replace("OSName: Debian GNU/Linux 12 (bookworm)", "OSName: " + os_name)
    # The checksum does not match: the file is still reported, marked MISMATCH.
    with open(path, "w") as out:
        out.write(text + "\nChecksum: 0000")


def page_state(chromium, report, screenshot):
    profile = tempfile.mkdtemp(prefix="ombrix-chromium-")
    browser = Browser(chromium, profile, ["--window-size=1000,1600"])
    try:
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            browser.send(domain + ".enable", session=session)
        browser.send("Page.navigate", {"url": pathlib.Path(report).resolve().as_uri()}, session=session)
        browser.wait_for_event("Page.loadEventFired", time.monotonic() + TIMEOUT_S)
        answer = browser.send("Runtime.evaluate", {"expression": PAGE_STATE, "returnByValue": True}, session=session)
        if "exceptionDetails" in answer:
            raise RuntimeError("page script: %s" % answer["exceptionDetails"])
        shot = browser.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True},
                            session=session)
        pathlib.Path(screenshot).write_bytes(base64.b64decode(shot["data"]))
        return json.loads(answer["result"]["value"]), console_errors(browser.events)
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    ombrix, chromium, workdir = sys.argv[1:]
    os.makedirs(workdir, exist_ok=True)
    crafted, plain = os.path.join(workdir, "crafted.ox"), os.path.join(workdir, "plain.ox")
    results_file(crafted, PROCESSOR_YAML, LONG_OS)
    results_file(plain)
    with open(crafted + ".json", "w") as evidence:
        json.dump({"schema_version": 1, "machine": {"processor_kinds": KINDS}, "tests": []}, evidence)
    report = os.path.join(workdir, "hostile.html")
    made = subprocess.run([ombrix, "--report", report, crafted, plain], capture_output=True, timeout=60)
    if made.returncode != 0:
        print("--report: exit %d %r" % (made.returncode, made.stderr))
        return 1

    failures = []
    page = pathlib.Path(report).read_bytes()
    for raw in RAW_CONTROLS:
        if raw in page:
            failures.append("the page holds %d raw %r" % (page.count(raw), raw))
    state, errors = page_state(chromium, report, os.path.join(workdir, "hostile.png"))
    print(json.dumps(state, indent=1))
    expected = {"Processor": PROCESSOR_SHOWN, "Operating system": LONG_OS, "Processor kinds": KINDS_SHOWN}
    for label, text in expected.items():
        cells = state["rows"].get(label)
        if not cells:
            failures.append("no row %r" % label)
            continue
        if cells[0]["text"] != text:
            failures.append("%s shows %r, expected %r" % (label, cells[0]["text"], text))
        if cells[0]["reordered"]:
            failures.append("%s: characters shown out of their order" % label)
    if state["pageWidth"] > state["viewWidth"] or state["tableRight"] > state["viewWidth"]:
        failures.append("the machines table is wider than the window: %s" % state)
    failures += ["console error: %s" % e for e in errors]
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
