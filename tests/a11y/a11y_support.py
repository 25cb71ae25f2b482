"""What the screen tests share: Merivane started in a home of its own, the accessible tree read
over AT-SPI, the actions a screen reader takes, and the data files written before a start."""
import ctypes
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time

import pyatspi
from gi.repository import GLib

LIMIT = 30.0  # seconds; only keeps a broken run from hanging


def die_with_this_test():
    """In a started process: end when the test ends, however it ends."""
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def poll(check, seconds=LIMIT):
    """The first true answer of `check` within `seconds`, or None."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            found = check()
        except Exception:  # the tree changes while it is read
            found = None
        if found:
            return found
        time.sleep(0.1)
    return None


def wait_for(what, check, seconds=LIMIT):
    found = poll(check, seconds)
    if not found:
        raise AssertionError("never found: " + what)
    return found


def walk(node):
    """Every node under `node`; a node that goes away while it is read (a list refilled) is left out."""
    try:
        if node.getRoleName() == "table cell":
            yield node
            return
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except GLib.GError:
        return
    yield node
    for child in children:
        if child is not None:
            yield from walk(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def inner(node):
    """A list or multi-line field sits in a scroll pane, a slider in a box of its own; the pane or
    the box stands for it."""
    if node.getRoleName() == "scroll pane":
        return next(c for c in walk(node) if c.getRoleName() in ("table", "text"))
    if node.getRoleName() == "filler":
        return next(c for c in walk(node) if c.getRoleName() == "slider")
    return node


def controls(panel):
    """(role, name) of each control of a panel, in order."""
    out = []
    for i in range(panel.childCount):
        child = inner(panel.getChildAtIndex(i))
        out.append((child.getRoleName(), child.name))
    return out


def program_log(home):
    """A file in `home` that takes the program's standard error."""
    return open(os.path.join(home, "stderr.log"), "w+b")


def toolkit_assertions(log):
    """The lines of the program's standard error in which GTK or GLib rejected a call
    ("CRITICAL"): each is a fault of the program."""
    log.flush()
    log.seek(0)
    return [line for line in log.read().decode(errors="replace").splitlines() if "CRITICAL" in line]


def heading(table):
    return table.queryTable().getColumnHeader(0).name


def cell_texts(table):
    t = table.queryTable()
    return [t.getAccessibleAt(row, 0).name for row in range(t.nRows)]


def press(button):
    button.queryAction().doAction(0)


def activate_row(table, row):
    """Enter on a row, as the cell's "activate" action gives it."""
    action = table.queryTable().getAccessibleAt(row, 0).queryAction()
    action.doAction(next(i for i in range(action.nActions) if action.getName(i) == "activate"))


def cbor(value):
    """The CBOR of texts, whole numbers, floats, truth values, lists and maps: the data files'
    encoding."""
    def head(major, n):
        if n < 24:
            return bytes([major << 5 | n])
        for size, extra in ((1, 24), (2, 25), (4, 26), (8, 27)):
            if n < 1 << (8 * size):
                return bytes([major << 5 | extra]) + n.to_bytes(size, "big")
        raise ValueError(n)
    if value is True:
        return b"\xf5"
    if value is False:
        return b"\xf4"
    if isinstance(value, int):
        return head(0, value) if value >= 0 else head(1, -1 - value)
    if isinstance(value, float):
        return b"\xfb" + struct.pack(">d", value)
    if isinstance(value, str):
        data = value.encode()
        return head(3, len(data)) + data
    if isinstance(value, list):
        return head(4, len(value)) + b"".join(cbor(v) for v in value)
    if isinstance(value, dict):
        return head(5, len(value)) + b"".join(cbor(k) + cbor(v) for k, v in value.items())
    raise TypeError(value)


class merivane:
    """The program in a home of its own, with `env` added to its environment and `files` (path in
    the home: bytes) written there before it starts."""

    def __init__(self, exe, env=None, files=None):
        self.home = tempfile.mkdtemp(prefix="merivane-a11y-")
        for path, data in (files or {}).items():
            path = os.path.join(self.home, path)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(data)
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "share"),
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"), SDL_AUDIODRIVER="dummy", **(env or {}))
        env.pop("NO_AT_BRIDGE", None)
        # A folder of its own: a "data" entry in the working folder would make the run portable.
        self.log = program_log(self.home)
        self.proc = subprocess.Popen([exe], cwd=self.home, env=env, stderr=self.log, preexec_fn=die_with_this_test)
        self.app = wait_for("the application", self.find_app)

    def find_app(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.proc.pid and app.childCount > 0:
                return app
        return None

    def all(self, role, name):
        return [n for n in walk(self.app) if n.getRoleName() == role and n.name == name]

    def shown(self, role, name):
        return wait_for(role + " " + name, lambda: next((n for n in self.all(role, name) if showing(n)), None))

    def gone(self, role, name):
        wait_for("no more " + role + " " + name, lambda: not any(showing(n) for n in self.all(role, name)))

    def choose_screen(self, row):
        """A screen chosen from the Main Screen's list, as a screen reader selects a row."""
        self.shown("table", "Screen Selection.").queryTable().addRowSelection(row)

    def press_exit(self):
        """Exit! on the screen shown, which must end the program."""
        press(self.shown("push button", "Exit!"))
        self.proc.wait(LIMIT)

    def end(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        rejected = toolkit_assertions(self.log)
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)
        if rejected:
            raise AssertionError("the toolkit rejected calls:\n" + "\n".join(rejected[:20]))
