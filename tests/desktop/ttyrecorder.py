#!/usr/bin/env python3
"""A job running in a terminal, for the desktop tests that must prove nothing reached it.

    ttyrecorder.py <log> <line>

Fills the terminal with <line> (so that a triple click anywhere selects it), then appends to <log>
one line per event: "ready" once it listens, "SIGINT" for an interrupt, and the repr of each
read() from the terminal. The terminal stays in cbreak mode, so an interrupt key still raises
SIGINT as it would for a build or a script.
"""
import os
import signal
import sys
import termios
import tty

log_path, line = sys.argv[1], sys.argv[2]
log = open(log_path, "a", buffering=1)


def record(event):
    log.write(event + "\n")


signal.signal(signal.SIGINT, lambda *_: record("SIGINT"))
tty.setcbreak(sys.stdin.fileno(), termios.TCSANOW)
rows = os.get_terminal_size().lines
sys.stdout.write("\n".join([line] * (rows - 1)))
sys.stdout.flush()
record("ready")
while True:
    try:
        data = os.read(sys.stdin.fileno(), 1024)
    except InterruptedError:
        continue
    if not data:
        break
    record(repr(data))
