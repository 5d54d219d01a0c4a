#!/usr/bin/env python3
"""Prints how well the progress lines' time left holds: runs ombrix -r 3 -d 1
in a scratch folder and prints, per progress line, the time left it said
beside the time the run really still took.

Usage: progress_figures.py BINARY
"""
import re, subprocess, sys, time, tempfile
binary = sys.argv[1]
folder = tempfile.mkdtemp()
start = time.time()
proc = subprocess.Popen([binary, "-r", "3", "-d", "1", "--out", folder], stdout=subprocess.DEVNULL,
                        stderr=subprocess.PIPE, text=True, cwd=folder)
lines = []
for line in proc.stderr:
    lines.append((time.time() - start, line.strip()))
proc.wait()
end = time.time() - start
def seconds(text):
    m = re.search(r"about (\d+) (s|min) left", text)
    if not m: return None
    return int(m.group(1)) * (60 if m.group(2) == "min" else 1)
print("%6s %6s %6s  %s" % ("at", "said", "really", "line"))
for at, text in lines:
    said = seconds(text)
    print("%6.1f %6s %6.1f  %s" % (at, said, end - at, text))
print("total %.1f s" % end)
