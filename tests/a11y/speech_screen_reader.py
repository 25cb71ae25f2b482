#!/usr/bin/python3
"""Runs the Orca screen reader with its default settings, kept in PREFS_DIR.

usage: speech_screen_reader.py PREFS_DIR
Started this way rather than as /usr/bin/orca, which refuses to run beside another Orca of the same
user (other test runs on this machine) and which another run's `orca --replace` would end: this
one goes by another process name. Speech goes to the speech-dispatcher named by SPEECHD_ADDRESS."""
import ctypes
import sys

prefs = sys.argv[1]
sys.argv = ["merivane-orca"]
ctypes.CDLL("libc.so.6").prctl(15, ctypes.create_string_buffer(b"merivane-orca"), 0, 0, 0)  # PR_SET_NAME

from orca import orca  # noqa: E402

manager = orca.getSettingsManager()
manager.activate(prefs, {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
