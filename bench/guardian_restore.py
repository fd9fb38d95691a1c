#!/usr/bin/python3
"""The guardian's restore after the program is killed, beside the least a restore can cost.

Usage: bench/guardian_restore.py [RUNS [KIB]]   (after bash tools/test.sh; 15 runs of 1 KiB)

Each run starts the program (build/tests/applied_program: the whole program, which applies a
description as soon as its window is up) in a fresh copy of sample/ whose data file is padded to
the size asked, kills it with SIGKILL once it has applied, and times from the kill to tavrel.dat
renamed back into place by its guardian (seen through inotify). Then, in the same folder, it
replaces the file by hand with the same start-up bytes (write, fsync, rename) and times that the
same way. Prints the medians and the median of the paired ratios with their range.
"""

import ctypes
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = os.path.join(ROOT, os.environ.get("BUILD", "build"), "tests", "applied_program")
IN_MOVED_TO = 0x80
libc = ctypes.CDLL("libc.so.6", use_errno=True)


def until_renamed(folder, start):
    """Milliseconds from start() to tavrel.dat renamed into place in the folder."""
    watch = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    libc.inotify_add_watch(watch, folder.encode(), IN_MOVED_TO)
    began = time.perf_counter()
    start()
    try:
        while select.select([watch], [], [], 30)[0]:
            if b"tavrel.dat\0" in os.read(watch, 4096):
                return (time.perf_counter() - began) * 1000
        raise SystemExit("tavrel.dat was not put back")
    finally:
        os.close(watch)


def replace_by_hand(folder, content):
    def replace():
        new = os.path.join(folder, "tavrel.dat.new")
        file = os.open(new, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.write(file, content)
        os.fsync(file)
        os.close(file)
        os.rename(new, os.path.join(folder, "tavrel.dat"))
    return replace


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    kib = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    work = tempfile.mkdtemp()
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                       XDG_CONFIG_HOME=os.path.join(work, "config"),
                       XDG_STATE_HOME=os.path.join(work, "state"),
                       XDG_RUNTIME_DIR=os.path.join(work, "runtime"))
    os.mkdir(environment["XDG_RUNTIME_DIR"], 0o700)
    guardian, by_hand = [], []
    try:
        for _ in range(runs):
            folder = os.path.join(work, "tavrel")
            shutil.rmtree(folder, ignore_errors=True)
            shutil.copytree(os.path.join(ROOT, "sample"), folder)
            with open(os.path.join(folder, "tavrel.dat"), "ab") as data:
                data.write(b"x" * max(0, kib * 1024 - 100))
            with open(os.path.join(folder, "tavrel.dat"), "rb") as data:
                content = data.read()
            program = subprocess.Popen([PROGRAM, "--on-input=apply"], cwd=folder,
                                       env=environment, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            while b"applied" not in program.stdout.readline():
                pass
            time.sleep(0.2)  # the run idle, as when the user's session goes
            guardian.append(until_renamed(folder, lambda: os.kill(program.pid, signal.SIGKILL)))
            program.wait()
            time.sleep(0.3)  # the guardian's end of its run
            by_hand.append(until_renamed(folder, replace_by_hand(folder, content)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    ratios = sorted(own / hand for own, hand in zip(guardian, by_hand))
    print("%d runs of %d KiB: the guardian's restore %.2f ms against %.2f ms by hand: "
          "%.2fx [%.2f-%.2f]" % (runs, kib, statistics.median(guardian),
                                 statistics.median(by_hand), statistics.median(ratios),
                                 ratios[0], ratios[-1]))


if __name__ == "__main__":
    main()
