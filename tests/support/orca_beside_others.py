#!/usr/bin/env python3
# Starts Orca as its own launcher does, but beside any other Orca of the same user: the launcher
# refuses to start beside one, and with --replace it kills every Orca of the user's, their own
# screen reader among them. This one is ended only by the script that started it. Its debug log,
# where one is asked for, is written line by line, so that a test can follow what Orca has taken.
import runpy
import shutil
import sys

launcher = runpy.run_path(shutil.which("orca"), run_name="orca_launcher")
launcher["main"].__globals__["otherOrcas"] = lambda: []
debug = launcher["debug"]
written = debug.println


def println_at_once(*arguments, **options):
    written(*arguments, **options)
    if debug.debugFile:
        debug.debugFile.flush()


debug.println = println_at_once
sys.exit(launcher["main"]())
