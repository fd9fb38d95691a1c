#!/usr/bin/env python3
# Starts Orca as its own launcher does, but beside any other Orca of the same user: the launcher
# refuses to start beside one, and with --replace it kills every Orca of the user's, their own
# screen reader among them. This one is ended only by the script that started it.
import runpy
import shutil
import sys

launcher = runpy.run_path(shutil.which("orca"), run_name="orca_launcher")
launcher["main"].__globals__["otherOrcas"] = lambda: []
sys.exit(launcher["main"]())
