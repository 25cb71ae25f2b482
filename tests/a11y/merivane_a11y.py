"""Starts Merivane on the test display and reads its accessible tree over AT-SPI (pyatspi).

Run with /usr/bin/python3 inside the private D-Bus session and Xvfb that scripts/test makes.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y_support import program_log, toolkit_assertions  # noqa: E402

# What a screen reader must find on each screen, in creation order: (role, accessible name).
# Later screens add their controls here.
SCREENS = {
    "Main Screen.": [
        (pyatspi.ROLE_TABLE, "Screen Selection."),
        (pyatspi.ROLE_TEXT, "Time."),
        (pyatspi.ROLE_TEXT, "Date."),
        (pyatspi.ROLE_TEXT, "Status."),
        (pyatspi.ROLE_PUSH_BUTTON, "Resync."),
        (pyatspi.ROLE_PUSH_BUTTON, "Hide Window."),
        (pyatspi.ROLE_PUSH_BUTTON, "Exit!"),
    ],
    "Clock.": [
        (pyatspi.ROLE_TABLE, "Screen Selection."),
        (pyatspi.ROLE_TABLE, "Your clocks."),
        (pyatspi.ROLE_TEXT, "Current Time."),
        (pyatspi.ROLE_PUSH_BUTTON, "Add a clock!"),
        (pyatspi.ROLE_PUSH_BUTTON, "Stopwatch."),
        (pyatspi.ROLE_PUSH_BUTTON, "Alarms and timers."),
        (pyatspi.ROLE_PUSH_BUTTON, "Exit!"),
    ],
    "Calendar.": [
        (pyatspi.ROLE_TABLE, "Screen Selection."),
        (pyatspi.ROLE_TABLE, "Years."),
        (pyatspi.ROLE_TABLE, "months."),
        (pyatspi.ROLE_TABLE, "days."),
        (pyatspi.ROLE_PUSH_BUTTON, "Import ICS."),
        (pyatspi.ROLE_PUSH_BUTTON, "Export to ICS."),
        (pyatspi.ROLE_PUSH_BUTTON, "Exit!"),
    ],
    "Events.": [
        (pyatspi.ROLE_TABLE, "Screen Selection."),
        (pyatspi.ROLE_TABLE, "views."),
        (pyatspi.ROLE_TABLE, "Date View."),
        (pyatspi.ROLE_TABLE, "events."),
        (pyatspi.ROLE_PUSH_BUTTON, "New!"),
        (pyatspi.ROLE_PUSH_BUTTON, "Exit!"),
    ],
    "Settings.": [
        (pyatspi.ROLE_TABLE, "Screen Selection."),
        (pyatspi.ROLE_CHECK_BOX, "Show Seconds."),
        (pyatspi.ROLE_CHECK_BOX, "Play new event sound."),
        (pyatspi.ROLE_PUSH_BUTTON, "Change to 12 hour format."),
        (pyatspi.ROLE_TABLE, "Alarm sound."),
        (pyatspi.ROLE_TABLE, "Time Notification sound."),
        (pyatspi.ROLE_TABLE, "Time Notification setting."),
        (pyatspi.ROLE_SLIDER, "Application volume."),
        (pyatspi.ROLE_PUSH_BUTTON, "Authorise with Google Calendar."),
        (pyatspi.ROLE_PUSH_BUTTON, "Log in to Microsoft Calendar."),
        (pyatspi.ROLE_PUSH_BUTTON, "Exit!"),
    ],
}
SCREEN_NAMES = list(SCREENS)
LIST_ROLES = (pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, timeout=20.0, step=0.1):
    """Polls `what` until it gives something true; returns it, or None after `timeout`."""
    end = time.monotonic() + timeout
    while True:
        try:
            found = what()
        except Exception:  # the tree changes under us while the program starts
            found = None
        if found:
            return found
        if time.monotonic() >= end:
            return None
        time.sleep(step)


class Merivane:
    """One run of the program in a working folder of its own with a fresh `data` folder."""

    def __init__(self, executable, args=(), folder=None, env=None, portable=True, gate=None):
        """`gate`, the reading end of a pipe: the program starts only once every writing end is
        closed, so that several runs can be let go at one instant."""
        self.executable = executable
        self.owns_folder = folder is None
        self.folder = folder or tempfile.mkdtemp(prefix="merivane-a11y-")
        if portable:
            os.makedirs(os.path.join(self.folder, "data"), exist_ok=True)
        environment = dict(os.environ)
        environment.setdefault("SDL_AUDIODRIVER", "dummy")
        environment.pop("NO_AT_BRIDGE", None)
        environment.update(env or {})
        command = [executable, *args]
        passed = ()
        if gate is not None:
            # The shell waits for the end of the pipe, then becomes the program (same process id).
            command = ["/bin/sh", "-c", 'read _ <&%d; exec "$0" "$@"' % gate, executable, *args]
            passed = (gate,)
        self.log = program_log(tempfile.mkdtemp(prefix="merivane-a11y-log-"))
        self.process = subprocess.Popen(command, cwd=self.folder, env=environment, pass_fds=passed,
                                        stdout=subprocess.DEVNULL, stderr=self.log)
        self.app = None

    def application(self, timeout=30.0):
        """The program's accessible application, once it is on the bus."""
        def find():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            return None
        self.app = self.app or wait_for(find, timeout)
        check(self.app is not None, "Merivane never appeared on the accessibility bus")
        return self.app

    def frame(self, timeout=30.0):
        def find():
            for child in self.application():
                if child.getRole() == pyatspi.ROLE_FRAME:
                    return child
            return None
        frame = wait_for(find, timeout)
        check(frame is not None, "no main window")
        return frame

    def data(self, name):
        return os.path.join(self.folder, "data", name)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.owns_folder:
            shutil.rmtree(self.folder, ignore_errors=True)
        rejected = toolkit_assertions(self.log)
        self.log.close()
        shutil.rmtree(os.path.dirname(self.log.name), ignore_errors=True)
        if rejected:
            raise Failure("the toolkit rejected calls:\n" + "\n".join(rejected[:20]))


def states(accessible):
    return accessible.getState()


def has(accessible, state):
    return states(accessible).contains(state)


def showing_descendants(root):
    """Every showing accessible under `root`, in tree order (not entering lists' rows)."""
    found = []

    def walk(node):
        for child in node:
            if child is None:
                continue
            if not has(child, pyatspi.STATE_SHOWING):
                continue
            found.append(child)
            if child.getRole() not in LIST_ROLES:
                walk(child)

    walk(root)
    return found


def controls(root):
    """(role, name) of every showing control that a screen reader stops at."""
    wanted = (pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE, pyatspi.ROLE_TEXT, pyatspi.ROLE_PUSH_BUTTON,
              pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_SLIDER, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT)
    return [(node.getRole(), node.name) for node in showing_descendants(root) if node.getRole() in wanted]


def list_rows(table):
    """The text of each row of a list, read as a screen reader reads it."""
    interface = table.queryTable()
    return [interface.getAccessibleAt(row, 0).name for row in range(interface.nRows)]


def column_heading(table):
    header = table.queryTable().getColumnHeader(0)
    return header.name if header is not None else None


def cell(table, row):
    return table.queryTable().getAccessibleAt(row, 0)


def focused_row(table):
    interface = table.queryTable()
    for row in range(interface.nRows):
        if has(interface.getAccessibleAt(row, 0), pyatspi.STATE_FOCUSED):
            return row
    return -1


def selected_rows(table):
    interface = table.queryTable()
    return [row for row in range(interface.nRows) if interface.isRowSelected(row)]


def shown_screen_list(frame):
    lists = [node for node in showing_descendants(frame)
             if node.getRole() in LIST_ROLES and node.name == "Screen Selection."]
    return lists[0] if len(lists) == 1 else None


class _keyboard:
    """Key presses through the X test extension, as the keyboard makes them."""

    def __init__(self):
        import ctypes
        import ctypes.util
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise Failure("no X display for key presses")

    def code(self, name):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        if not code:
            raise Failure("no key for " + name)
        return code

    def key(self, code, down):
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if down else 0, 0)
        self.x11.XFlush(self.display)
        time.sleep(0.02)


    def point_at(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x11.XFlush(self.display)
        time.sleep(0.05)


_keys = None


def give_keyboard_to(frame):
    """Without a window manager the keyboard goes to the window under the pointer: point at it."""
    global _keys
    _keys = _keys or _keyboard()
    extents = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    _keys.point_at(extents.x + max(extents.width // 2, 1), extents.y + max(extents.height // 2, 1))


def press(keys):
    """Presses a key combination such as "<Alt>1", "<Control>h" or "Down", as the keyboard would."""
    global _keys
    _keys = _keys or _keyboard()
    modifiers = {"<Alt>": "Alt_L", "<Control>": "Control_L", "<Shift>": "Shift_L"}
    held = []
    while keys.startswith("<"):
        name = keys[: keys.index(">") + 1]
        held.append(_keys.code(modifiers[name]))
        keys = keys[len(name):]
    for code in held:
        _keys.key(code, True)
    main = _keys.code(keys)
    _keys.key(main, True)
    _keys.key(main, False)
    for code in reversed(held):
        _keys.key(code, False)


def run(tests):
    """Runs each (name, function) and reports; the exit status tells CTest the result."""
    failed = 0
    for name, function in tests:
        try:
            function()
            print("ok   " + name)
        except Failure as failure:
            failed += 1
            print("FAIL " + name + ": " + str(failure))
        except Exception as failure:  # noqa: BLE001 - report anything, go on with the next test
            failed += 1
            print("FAIL " + name + ": " + type(failure).__name__ + ": " + str(failure))
    sys.stdout.flush()
    return 1 if failed else 0
