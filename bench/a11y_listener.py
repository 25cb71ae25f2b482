#!/usr/bin/python3
# A listening screen reader for the idle benchmark. A program's accessibility bridge sends an event
# over the bus only while someone listens for its kind; this registers for the kinds a screen
# reader listens to, so every program in the run pays what it would pay on a desktop with one, and
# counts what each sends, by process id.
#
# Prints "listening" once registered. On SIGUSR1 it prints the counts so far, one line per program,
# "<pid> <events> <text-changed events>", then a line ".", and on SIGTERM the same, and ends.
import signal

import pyatspi
from gi.repository import GLib

KINDS = [
    "focus:",
    "window:",
    "object:text-changed",
    "object:text-caret-moved",
    "object:text-selection-changed",
    "object:state-changed",
    "object:property-change",
    "object:children-changed",
    "object:selection-changed",
    "object:active-descendant-changed",
    "object:value-changed",
    "object:visible-data-changed",
    "object:bounds-changed",
]

counts = {}  # pid -> [events, text-changed events]
pid_of_app = {}


def sender_pid(event):
    try:
        app = event.source.get_application()
    except Exception:
        return None
    if app not in pid_of_app:
        try:
            pid_of_app[app] = app.get_process_id()
        except Exception:
            pid_of_app[app] = None
    return pid_of_app[app]


def heard(event):
    pid = sender_pid(event)
    if pid is None:
        return
    each = counts.setdefault(pid, [0, 0])
    each[0] += 1
    if event.type.startswith("object:text-changed"):
        each[1] += 1


def report():
    for pid, (events, texts) in sorted(counts.items()):
        print(pid, events, texts)
    print(".", flush=True)
    return GLib.SOURCE_CONTINUE


def report_and_end():
    report()
    pyatspi.Registry.stop()
    return GLib.SOURCE_REMOVE


pyatspi.Registry.registerEventListener(heard, *KINDS)
# Told by the main loop itself: a Python handler would wait for the loop to call back into Python.
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, report)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, report_and_end)
print("listening", flush=True)
pyatspi.Registry.start()
