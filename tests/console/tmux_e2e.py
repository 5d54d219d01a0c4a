#!/usr/bin/env python3
"""Terminal tests of the console run: tmux runs ombrix on a private socket,
capture-pane reads the screen, send-keys types.

Usage: tmux_e2e.py auto-run|interactive|interrupt|interrupt-interactive|idle-ctrl-c|hostile-compare BINARY
                   [--require-progress] [--via keys|signal|escape]

An interrupt is Ctrl-C typed (keys), SIGINT sent (signal) or ESC typed
(escape), which the screen offers as the same way out.

With runners that finish at once a run cannot be watched or interrupted:
the checks of a running screen are then made only when asked for
(--require-progress, for the paced test program) or when the run lasted long
enough to be seen, and the interrupt test exits 77 (skipped).
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
START_COLUMN = 35      # where the status column begins
SCREEN_ROWS = 33
TITLE = "Zorvath Ombrix Linux"
KEY_LEGEND = "A: Run All Tests   C: Run CPU Tests   M: Run Memory Tests"
CPU_ROWS = range(8, 17)
MEMORY_ROWS = range(19, 26)
MESSAGE_ROW = 29
# Long enough for a full automatic run with the real runners at -d 1.
RUN_LIMIT_S = 600
# A run this long has room for several screen captures per test.
WATCHABLE_RUN_S = 5


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Tmux:
    """One private tmux server; the pane stays after its program ends."""

    def __init__(self, workdir):
        self.socket = "ombrix-e2e-%d" % os.getpid()
        self.conf = os.path.join(workdir, "tmux.conf")
        with open(self.conf, "w") as conf:
            # The screen a program leaves behind stays readable after it ends.
            conf.write("set -g remain-on-exit on\n"
                       "set -g alternate-screen off\n"
                       "set -g default-terminal screen\n"
                       "set -g history-limit 5000\n")

    def tmux(self, *args, check_status=True):
        env = dict(os.environ, TERM=os.environ.get("TERM") or "xterm")
        result = subprocess.run(["tmux", "-L", self.socket, "-f", self.conf, *args],
                                capture_output=True, text=True, env=env)
        if check_status and result.returncode != 0:
            raise Failure("tmux %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def start(self, command, cwd, width=100, height=40):
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "-c", cwd, "--", *command)

    def screen(self):
        return self.tmux("capture-pane", "-p").split("\n")

    def everything(self):
        """The pane's history and screen, oldest line first."""
        return self.tmux("capture-pane", "-p", "-S", "-").split("\n")

    def value(self, name):
        return self.tmux("display-message", "-p", "#{%s}" % name).strip()

    def pid(self):
        return int(self.value("pane_pid"))

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def resize(self, width, height):
        self.tmux("resize-window", "-x", str(width), "-y", str(height))

    def close(self):
        self.tmux("kill-server", check_status=False)


def wait_for(condition, limit_s, what):
    deadline = time.time() + limit_s
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise Failure("timed out waiting for " + what)


def status_text(line):
    return line[START_COLUMN:].strip()


def row(lines, number):
    return lines[number] if number < len(lines) else ""


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def ended(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def running_and_queued(lines):
    texts = [status_text(row(lines, r)) for r in list(CPU_ROWS) + list(MEMORY_ROWS)]
    return any(t.startswith("Running (") for t in texts) and "Queued" in texts


def last_screen(lines):
    """The last full screen drawn: from the title row to the key legend."""
    starts = [i for i, line in enumerate(lines) if line.strip() == TITLE]
    check(starts, "no drawn screen found")
    screen = lines[starts[-1]:starts[-1] + SCREEN_ROWS]
    check(row(screen, 32) == KEY_LEGEND, "screen ends in %r" % row(screen, 32))
    return screen, starts[-1] + SCREEN_ROWS


def check_results_shown(screen, rows):
    for number in rows:
        text = status_text(row(screen, number))
        check(text != "Queued" and not text.startswith("Running"), "row %d still shows %r" % (number, text))
        check(text == "" or re.fullmatch(r"\d+(\.\d)? [A-Za-z/ ,]+", text), "row %d shows %r" % (number, text))


def check_saved(status, message, out_dir, binary):
    """The run saved one results file, named on the message row, that --verify accepts."""
    files = os.listdir(out_dir)
    check(status == 0, "exit status %d, message row: %r" % (status, message))
    check(message.startswith("Results saved to "), "message row: %r" % message)
    # The results file and its evidence beside it, nothing else.
    results = [name for name in files if re.fullmatch(r"BL_\d+\.ox", name)]
    check(len(results) == 1 and sorted(files) == [results[0], results[0] + ".json"],
          "results directory: %r" % files)
    check(message.endswith("/" + results[0]), "message %r names another file" % message)
    verified = subprocess.run([binary, "--verify", os.path.join(out_dir, results[0])],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
    check(verified.returncode == 0 and verified.stdout == "checksum OK\nevidence checksum OK\n",
          "--verify: %d %r %r" % (verified.returncode, verified.stdout, verified.stderr))


def exit_line(tmux):
    for line in tmux.everything():
        match = re.match(r"EXIT=(\d+)", line)
        if match:
            return int(match.group(1))
    return None


def wait_for_exit(tmux, limit_s):
    wait_for(lambda: exit_line(tmux) is not None, limit_s, "the program to end")
    return exit_line(tmux)


def auto_run(tmux, binary, workdir, out_dir, args):
    tmux.start(["sh", "-c", '"$0" -r 1 -d 1 --out "$1"; echo "EXIT=$?"', binary, out_dir], workdir)
    started = time.time()
    seen_running = False
    while exit_line(tmux) is None:
        check(time.time() - started < RUN_LIMIT_S, "the run did not end")
        seen_running = seen_running or running_and_queued(tmux.screen())
        time.sleep(0.1)
    if args.require_progress or time.time() - started > WATCHABLE_RUN_S:
        check(seen_running, "no screen showed a test Running with others Queued")

    status = exit_line(tmux)
    lines = tmux.everything()
    screen, after = last_screen(lines)
    check(row(screen, 7).startswith("CPU Tresk:"), "row 7: %r" % row(screen, 7))
    cpu_tresk = status_text(row(screen, 7))
    check(re.fullmatch(r"\d+(\.\d)?|Incomplete", cpu_tresk), "CPU Tresk shows %r" % cpu_tresk)
    check_results_shown(screen, CPU_ROWS)
    check_saved(status, row(screen, MESSAGE_ROW), out_dir, binary)
    # Once the screen is gone the same results are printed plainly.
    report = [line for line in lines[after:] if line.startswith("CPU Tresk:")]
    check(report and status_text(report[0]) == cpu_tresk, "printed report: %r" % report)


def interactive(tmux, binary, workdir, out_dir, args):
    script = ('"$0" -d 1 --out "$1"; echo "EXIT=$?"; stty -a; echo READY; '
              'read line; echo "GOT=$line"; sleep 600')
    tmux.start(["sh", "-c", script, binary, out_dir], workdir)
    wait_for(lambda: row(tmux.screen(), 32) == KEY_LEGEND, 60, "the key legend")
    check(row(tmux.screen(), 30) == "S: Submit Results", "row 30: %r" % row(tmux.screen(), 30))

    # A window smaller than the layout clips; back at full size all is redrawn.
    tmux.resize(30, 20)
    wait_for(lambda: row(tmux.screen(), 0) == " " * 26 + "Zorv", 10, "the clipped title")
    tmux.resize(100, 40)
    wait_for(lambda: row(tmux.screen(), 32) == KEY_LEGEND, 10, "the redrawn key legend")
    check(row(tmux.screen(), 7)[START_COLUMN:].strip() == "Incomplete", "row 7: %r" % row(tmux.screen(), 7))

    tmux.keys("M")
    started = time.time()
    typed_during_run = False
    while True:
        check(time.time() - started < RUN_LIMIT_S, "the memory tests did not end")
        lines = tmux.screen()
        if row(lines, MESSAGE_ROW).startswith("Results "):
            break
        if not typed_during_run and running_and_queued(lines):
            tmux.keys("c")  # must be dropped, not run afterwards
            typed_during_run = True
        time.sleep(0.1)
    if args.require_progress or time.time() - started > WATCHABLE_RUN_S:
        check(typed_during_run, "no screen showed a memory test Running with others Queued")

    time.sleep(1.5)
    lines = tmux.screen()
    check_results_shown(lines, MEMORY_ROWS)
    for number in CPU_ROWS:
        text = status_text(row(lines, number))
        check(text != "Queued" and not text.startswith("Running"), "a key typed during the run started %r" % text)
    check_saved(0, row(lines, MESSAGE_ROW), out_dir, binary)

    tmux.keys("Escape")
    wait_for(lambda: any(line.startswith("READY") for line in tmux.everything()), 10, "the program to end")
    text = "\n".join(tmux.everything())
    check("EXIT=0" in text, "exit status line missing")
    # The terminal is back in its ordinary modes: typed text is echoed and read by line.
    check(re.search(r"(?<![-\w])icanon\b", text) and re.search(r"(?<![-\w])echo\b", text),
          "terminal modes not restored")
    tmux.keys("hello", "Enter")
    wait_for(lambda: any(line.startswith("GOT=hello") for line in tmux.everything()), 10, "the typed line")


def interrupt(tmux, binary, workdir, out_dir, args):
    # A shell stays in front, as from a prompt: when the program ends its
    # workers get no hang-up from a closing terminal and must have been
    # ended by the program itself. The trap keeps the shell alive through Ctrl-C.
    script = 'trap ":" INT; "$0" -r 1 -d 1 --out "$1"; echo "EXIT=$?"; stty -a; sleep 600'
    tmux.start(["sh", "-c", script, binary, out_dir], workdir)
    shell = tmux.pid()
    program = None
    workers = []
    started = time.time()
    while not workers:
        if exit_line(tmux) is not None:
            print("the run ended before it could be interrupted")
            return SKIPPED
        check(time.time() - started < 60, "no worker process appeared")
        program = program or next(iter(children(shell)), None)
        if program and any(status_text(line).startswith("Running (") for line in tmux.screen()):
            workers = children(program)
        time.sleep(0.05)

    stop(tmux, program, args.via)
    return check_interrupted(tmux, workers, out_dir)


def stop(tmux, program, via):
    if via == "keys":
        tmux.keys("C-c")
    elif via == "escape":
        tmux.keys("Escape")
    else:
        os.kill(program, signal.SIGINT)


def check_interrupted(tmux, workers, out_dir):
    """The run stopped at once: status 130, the workers gone, nothing saved, and it said so."""
    status = wait_for_exit(tmux, 30)
    check(status == 130, "exit status %d" % status)
    wait_for(lambda: all(ended(w) for w in workers), 5, "the workers %r to end" % workers)
    check(os.listdir(out_dir) == [], "results written: %r" % os.listdir(out_dir))
    check(any("interrupted; no results saved" in line for line in tmux.everything()), "no interruption message")
    wait_for(lambda: re.search(r"(?<![-\w])echo\b", "\n".join(tmux.everything())), 10,
             "the terminal modes restored")
    return 0


def interrupt_interactive(tmux, binary, workdir, out_dir, args):
    """A sequence started by a key on the screen, stopped as the screen says: ESC or Ctrl-C."""
    script = 'trap ":" INT; "$0" -d 1 --out "$1"; echo "EXIT=$?"; stty -a; sleep 600'
    tmux.start(["sh", "-c", script, binary, out_dir], workdir)
    wait_for(lambda: row(tmux.screen(), 32) == KEY_LEGEND, 60, "the key legend")
    check(row(tmux.screen(), 31) == "Use ESC or CTRL-C to exit", "row 31: %r" % row(tmux.screen(), 31))
    program = next(iter(children(tmux.pid())), None)
    tmux.keys("c")
    workers = []
    started = time.time()
    while not workers:
        if exit_line(tmux) is not None or row(tmux.screen(), MESSAGE_ROW).startswith("Results "):
            print("the run ended before it could be interrupted")
            return SKIPPED
        check(time.time() - started < 60, "no worker process appeared")
        if any(status_text(line).startswith("Running (") for line in tmux.screen()):
            workers = children(program)
        time.sleep(0.05)
    check(row(tmux.screen(), 31) == "Use ESC or CTRL-C to exit", "during the run row 31 says %r" % row(tmux.screen(), 31))
    stop(tmux, program, args.via)
    return check_interrupted(tmux, workers, out_dir)


def idle_ctrl_c(tmux, binary, workdir, out_dir, args):
    """Ctrl-C with no test running is the announced way out: status 0."""
    script = 'trap ":" INT; "$0" --out "$1"; echo "EXIT=$?"; stty -a; sleep 600'
    tmux.start(["sh", "-c", script, binary, out_dir], workdir)
    wait_for(lambda: row(tmux.screen(), 32) == KEY_LEGEND, 60, "the key legend")
    tmux.keys("C-c")
    status = wait_for_exit(tmux, 10)
    check(status == 0, "exit status %d" % status)
    text = "\n".join(tmux.everything())
    check(re.search(r"(?<![-\w])echo\b", text), "terminal modes not restored")
    check(os.listdir(out_dir) == [], "results written: %r" % os.listdir(out_dir))


RESULTS_TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "results",
                                "results_file.yaml")
# What a crafted results file may hold to take over the terminal that shows
# it: clear the screen, colour, a carriage return, a window title left open
# (an OSC without its end swallows what follows) and the C1 CSI.
HOSTILE_PROCESSOR = r'"\e[2J\e[31mPWNED\r\e]0;title\a\u009b31m\e]0;open"'
HOSTILE_NAME = "crafted\x1b]0;named\x07.ox"


def write_results_file(path, processor=None):
    with open(RESULTS_TEMPLATE) as template:
        text = template.read().replace("@TIMESTAMP@", "20261215132721")
    if processor:
        text = re.sub(r"(?m)^  Processor: .*$", lambda _: "  Processor: " + processor, text)
    # The checksum does not match: the file is still compared, marked MISMATCH.
    with open(path, "w") as out:
        out.write(text + "\nChecksum: 0000")


def hostile_compare(tmux, binary, workdir, out_dir, args):
    """--compare of a crafted file on a real terminal: the table is all there,
    the crafted texts shown as escapes, the terminal untouched."""
    plain = os.path.join(workdir, "plain.ox")
    crafted = os.path.join(workdir, HOSTILE_NAME)
    write_results_file(plain)
    write_results_file(crafted, HOSTILE_PROCESSOR)
    with open(crafted + ".json", "w") as evidence:
        evidence.write("not JSON \x1b[2J")
    tmux.start(["sh", "-c", 'echo FIRST-LINE; "$0" --compare "$1" "$2"; echo "EXIT=$?"', binary, plain, crafted],
               workdir, width=120, height=60)
    status = wait_for_exit(tmux, 30)
    lines = tmux.everything()
    text = "\n".join(lines)
    check(status == 0, "exit status %d" % status)
    # Nothing cleared the screen or sent the cursor back over the table.
    check(any(line.startswith("FIRST-LINE") for line in lines), "the line before the table was cleared")
    for expected in ["Geometric mean of the ratios", "Ratios are to #1", "#2 " + os.path.join(workdir, "crafted")]:
        check(any(line.startswith(expected) for line in lines), "no line starting %r" % expected)
    # The column cuts the processor's name: its escapes stay whole.
    check(r"\x1b[2J\x1b[31mPWN" in text, "the crafted processor name is not shown as escapes")
    check(r"crafted\x1b]0;named\x07.ox" in text, "the crafted file name is not shown as escapes")
    check(re.search(r"evidence left out: .*crafted\\x1b\]0;named\\x07\.ox\.json", text),
          "the evidence warning does not name the file harmlessly")
    # No colour was switched on and no title was set.
    attributes = tmux.tmux("capture-pane", "-p", "-e", "-S", "-")
    check("\x1b[31m" not in attributes, "the crafted text coloured the terminal")
    title = tmux.value("pane_title")
    check("title" not in title and "named" not in title and "open" not in title, "the window title became %r" % title)


SCENARIOS = {"auto-run": auto_run, "interactive": interactive, "interrupt": interrupt,
             "interrupt-interactive": interrupt_interactive, "idle-ctrl-c": idle_ctrl_c,
             "hostile-compare": hostile_compare}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("binary")
    parser.add_argument("--require-progress", action="store_true")
    parser.add_argument("--via", choices=["keys", "signal", "escape"], default="keys")
    args = parser.parse_args()

    workdir = tempfile.mkdtemp(prefix="ombrix_e2e_")
    out_dir = os.path.join(workdir, "results")
    os.mkdir(out_dir)
    tmux = Tmux(workdir)
    try:
        status = SCENARIOS[args.scenario](tmux, os.path.abspath(args.binary), workdir, out_dir, args) or 0
    except Failure as failure:
        print("FAILED: %s" % failure)
        print("--- pane ---")
        try:
            print("\n".join(tmux.everything()))
        except Failure:
            pass
        status = 1
    finally:
        tmux.close()
        shutil.rmtree(workdir, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
