#!/usr/bin/env python3
"""The new-event wizard as a screen reader finds it: every control of both stages, its role and
its accessible name, read over AT-SPI from the running program.

Usage: test_wizard.py <path of the merivane program>. The program runs on an X display of its own
(keys typed there reach no other test's window), in a folder of its own with a portable data folder
whose settings offer one Google and one Outlook calendar."""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y_support import cbor, die_with_this_test, poll, program_log, toolkit_assertions  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

STAGE_0 = [
    ("label", "Years."), ("table", "Years."),
    ("label", "Months."), ("table", "Months."),
    ("label", "Days."), ("table", "Days."),
    ("label", "Hours."), ("table", "Hours"),
    ("label", "Minutes."), ("table", "Minutes."),
    ("push button", "Next (Alt+N)."), ("push button", "Close"),
]
STAGE_1 = [
    ("label", "Categories."), ("table", "Category."),
    ("label", "Repeats."), ("table", "Repeat."),
    ("label", "alarm type."), ("table", "Alarm type."),
    ("check box", "Remind you 15 minutes before the event?"),
    ("check box", "Remind you an hour before the event?"),
    ("check box", "Remind you a day before the event?"),
    ("label", "Please enter the event description."), ("text", "Please enter the event's description."),
    ("label", "External Calendars to add this too."), ("table", "External Calendars to add this event to."),
    ("push button", "Previous."), ("push button", "finish (Alt+F)."),
]
# Column headings that differ from the list's name.
HEADINGS = {"Hours": "Hours."}
# The rows a screen reader reads first in some of the lists.
FIRST_ROWS = {
    0: {"Hours": ["00", "01"], "Days.": ["1", "2"]},
    1: {"Category.": ["Uncategorised.", "New..."], "Alarm type.": ["None.", "Single."],
        "External Calendars to add this event to.": ["google me@example.com unselected",
                                                     "microsoft Team Calendar unselected"]},
}


def own_display():
    """An Xvfb that picks a free display itself; returns the server and the display name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-extension", "GLX",
         "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL, preexec_fn=die_with_this_test)
    os.close(write_end)
    with os.fdopen(read_end) as answer:
        number = answer.readline().strip()
    if not number:
        server.kill()
        raise RuntimeError("Xvfb did not start")
    return server, ":" + number


class keyboard:
    """Keys typed on one display through the XTest extension."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open " + display)

    def chord(self, *names):
        codes = [self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode())) for name in names]
        for code in codes:
            self.xtst.XTestFakeKeyEvent(self.display, code, True, 0)
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.display, code, False, 0)
        self.x11.XFlush(self.display)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def shown(root):
    """Every control on screen, in the order of the tree."""
    found = []

    def walk(node, depth=0):
        try:
            states = node.getState()
            if not states.contains(pyatspi.STATE_SHOWING):
                return
            found.append((node.getRoleName(), node.name, node))
            for index in range(node.childCount):
                child = node.getChildAtIndex(index)
                if child is not None:
                    walk(child, depth + 1)
        except Exception:
            pass

    for index in range(root.childCount):  # the application itself is never "showing"
        walk(root.getChildAtIndex(index))
    return found


def controls_of(found):
    return [(role, name) for role, name, _ in found if role in ("label", "table", "check box", "text", "push button")]


def check_stage(stage, found, expected):
    failures = []
    controls = controls_of(found)
    if controls != expected:
        failures.append("stage %d: controls %r, expected %r" % (stage, controls, expected))
    tables = {name: node for role, name, node in found if role == "table"}
    for name, rows in FIRST_ROWS[stage].items():
        table = tables.get(name)
        if table is None:
            continue
        children = [table.getChildAtIndex(i) for i in range(table.childCount)]
        header = [child.name for child in children if child is not None and child.getRoleName() == "table column header"]
        if header != [HEADINGS.get(name, name)]:
            failures.append("stage %d: list %r has the heading %r" % (stage, name, header))
        cells = [child.name for child in children if child is not None and child.getRoleName() == "table cell"]
        if cells[:len(rows)] != rows:
            failures.append("stage %d: list %r begins %r, expected %r" % (stage, name, cells[:len(rows)], rows))
    first_list = "Years." if stage == 0 else "Category."
    focused = poll(lambda: [name for name, node in tables.items() if node.getState().contains(pyatspi.STATE_FOCUSED)] == [first_list], 10)
    if not focused:
        failures.append("stage %d: the keyboard is not in %r" % (stage, first_list))
    return failures


def main():
    program = os.path.abspath(sys.argv[1])
    folder = tempfile.mkdtemp(prefix="merivane-a11y-wizard-")
    server = merivane = None
    log = program_log(folder)
    rejected = []
    try:
        os.mkdir(os.path.join(folder, "data"))
        settings = [["UTC"], "UTC", True, 24, "default", "Never.", "big ben", 1.0,
                    [["google", ["me@example.com"]], ["outlook", ["Team Calendar"]]]]
        with open(os.path.join(folder, "data", "settings.dat"), "wb") as out:
            out.write(cbor(settings))
        os.symlink(os.path.join(ROOT, "sounds"), os.path.join(folder, "sounds"))
        server, display = own_display()
        environment = dict(os.environ, DISPLAY=display, HOME=folder, SDL_AUDIODRIVER="dummy")
        environment.pop("XAUTHORITY", None)
        merivane = subprocess.Popen([program], cwd=folder, env=environment, stderr=log,
                                    preexec_fn=die_with_this_test)
        app = poll(lambda: application(merivane.pid))
        if app is None:
            print("Merivane did not appear on the accessibility bus")
            return 1
        if not poll(lambda: any(name == "Screen Selection." for _, name, _ in shown(app))):
            print("the Main Screen was not shown")
            return 1
        keys = keyboard(display)
        failures = []
        # Alt+N opens the wizard on the Main Screen, and leads on from its first stage.
        for stage, expected in ((0, STAGE_0), (1, STAGE_1)):
            keys.chord("Alt_L", "n")
            # Controls reach the bus one by one: wait for the whole stage, then say what differs.
            if not poll(lambda: controls_of(shown(app)) == expected, 15):
                if not any((role, name) == expected[1] for role, name, _ in shown(app)):
                    failures.append("stage %d was not shown" % stage)
                    break
            failures += check_stage(stage, shown(app), expected)
        for failure in failures:
            print(failure)
        result = 1 if failures else 0
    finally:
        if merivane is not None:
            merivane.kill()
            merivane.wait()
        if server is not None:
            server.kill()
            server.wait()
        rejected = toolkit_assertions(log)
        log.close()
        shutil.rmtree(folder, ignore_errors=True)
    if rejected:
        print("the toolkit rejected calls:\n" + "\n".join(rejected[:20]))
        return 1
    return result


if __name__ == "__main__":
    sys.exit(main())
