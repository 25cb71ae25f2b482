"""The Settings screen and the calendar picker as a screen reader finds them.

Starts Merivane (the path is the first argument) in a home of its own, with the Google sign-in and
Calendar addresses pointed at a small stand-in for Google on 127.0.0.1, reads the accessible tree
over AT-SPI and checks the role and name of every control. The picker is reached the way a user
reaches it: the Google button, the code typed into the prompt, OK on the "Great!" box.
"""
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pyatspi

LIMIT = 30.0  # seconds; only keeps a broken run from hanging
CODE_PROMPT = "Please enter the Code of the page you were redirected to after you signed in."
CALENDARS = ["primary@example.com", "team#holidays@group.calendar.google.com"]


class google_stand_in(BaseHTTPRequestHandler):
    """The token endpoint and the calendar list, as much of Google as the picker needs."""

    def answer(self, body):
        data = json.dumps(body).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.path == "/token":
            self.answer({"access_token": "a11y-access", "refresh_token": "a11y-refresh", "expires_in": 3600,
                         "token_type": "Bearer"})
        else:
            self.send_error(404)

    def do_GET(self):
        if self.path.startswith("/calendar/v3/users/me/calendarList"):
            self.answer({"items": [{"id": id, "summary": "Calendar"} for id in CALENDARS]})
        else:
            self.send_error(404)

    def log_message(self, *args):
        pass


def die_with_this_test():
    """In the started program: end when the test ends, however it ends."""
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def wait_for(what, check):
    end = time.monotonic() + LIMIT
    while time.monotonic() < end:
        try:
            found = check()
        except Exception:  # the tree changes while it is read
            found = None
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError("never found: " + what)


def walk(node):
    yield node
    if node.getRoleName() == "table cell":
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def focused(node):
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def controls(panel):
    """(role, name) of each control of a panel, in order; a scroll pane stands for its list, the
    slider's box for its slider."""
    out = []
    for i in range(panel.childCount):
        child = panel.getChildAtIndex(i)
        if child.getRoleName() == "scroll pane":
            child = next(c for c in walk(child) if c.getRoleName() == "table")
        elif child.getRoleName() == "filler":
            child = next(c for c in walk(child) if c.getRoleName() == "slider")
        out.append((child.getRoleName(), child.name))
    return out


def heading(table):
    return table.queryTable().getColumnHeader(0).name


def cell_texts(table):
    t = table.queryTable()
    return [t.getAccessibleAt(row, 0).name for row in range(t.nRows)]


def press(button):
    button.queryAction().doAction(0)


class merivane:
    def __init__(self, exe, google):
        self.home = tempfile.mkdtemp(prefix="merivane-a11y-")
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "share"),
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"), SDL_AUDIODRIVER="dummy",
                   MERIVANE_SITE="https://maker.example/", MERIVANE_OPENER="/bin/true",
                   MERIVANE_GOOGLE_CLIENT_ID="123456789012-a11y.apps.googleusercontent.com",
                   MERIVANE_GOOGLE_CLIENT_SECRET="a11y-secret",
                   MERIVANE_GOOGLE_TOKEN_URI=google + "/token", MERIVANE_GOOGLE_API=google + "/calendar/v3")
        env.pop("NO_AT_BRIDGE", None)
        # A folder of its own: a "data" entry in the working folder would make the run portable.
        self.proc = subprocess.Popen([exe], cwd=self.home, env=env, preexec_fn=die_with_this_test)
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

    def end(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.home, ignore_errors=True)


class x_keyboard:
    """Keys through the X server's XTest extension, as the user's keyboard gives them. The sign-in
    waits in modal dialogs: begun from an AT-SPI action, it would hold up the reading of the tree
    until it ends."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        assert self.display, "no X display"

    def press_on(self, window, node, keysym):
        """The pointer on `window` (with no window manager the keyboard follows it), the keyboard
        focus on `node`, then the key."""
        box = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.xtst.XTestFakeMotionEvent(self.display, -1, box.x + 5, box.y + 5, 0)
        self.x11.XFlush(self.display)
        node.queryComponent().grabFocus()
        wait_for("the keyboard focus on " + node.name, lambda: focused(node))
        code = self.x11.XKeysymToKeycode(self.display, keysym)
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def check_settings_screen(app):
    main_list = app.shown("table", "Screen Selection.")
    main_list.queryTable().addRowSelection(4)
    slider = app.shown("slider", "Application volume.")
    panel = slider.parent.parent
    assert controls(panel) == [
        ("label", "Screen Selection."), ("table", "Screen Selection."),
        ("check box", "Show Seconds."), ("check box", "Play new event sound."),
        ("push button", "Change to 12 hour format."),
        ("label", "Alarm sound."), ("table", "Alarm sound."),
        ("label", "time Notification Sound."), ("table", "Time Notification sound."),
        ("label", "Time notification settings."), ("table", "Time Notification setting."),
        ("label", "Volume."), ("slider", "Application volume."),
        ("push button", "Authorise with Google Calendar."), ("push button", "Log in to Microsoft Calendar."),
        ("push button", "Exit!"),
    ], controls(panel)

    def table(name):
        return next(t for t in app.all("table", name) if showing(t) and t.parent.parent == panel)

    screens = table("Screen Selection.")
    assert heading(screens) == "Screen Selection."
    assert list(screens.queryTable().getSelectedRows()) == [4]
    assert focused(screens), "the screen list has the keyboard focus after the switch"
    sounds = ["big ben", "bird", "bong", "cat", "coocoo", "cuckoo clock", "default", "dog", "doorbell",
              "grandfather clock", "rooster", "wolf"]
    for name, head, rows, chosen in [
        ("Alarm sound.", "Alarm Sound.", sounds, 6),
        ("Time Notification sound.", "Time Notification sound.", sounds, 0),
        ("Time Notification setting.", "Time Notification settings.",
         ["Never.", "Hourly.", "Every 15 minutes.", "Every 30 minutes.", "Only on the 45th minute."], 0),
    ]:
        t = table(name)
        assert heading(t) == head, (name, heading(t))
        assert cell_texts(t) == rows, (name, cell_texts(t))
        assert list(t.queryTable().getSelectedRows()) == [chosen], (name, t.queryTable().getSelectedRows())

    for name in ("Show Seconds.", "Play new event sound."):
        box = app.shown("check box", name)
        assert box.getState().contains(pyatspi.STATE_CHECKED), name
    value = slider.queryValue()
    assert (value.minimumValue, value.maximumValue, value.currentValue) == (0, 100, 100), \
        (value.minimumValue, value.maximumValue, value.currentValue)


def check_picker(app):
    google_button = app.shown("push button", "Authorise with Google Calendar.")
    keyboard = x_keyboard()
    try:
        keyboard.press_on(app.app.getChildAtIndex(0), google_button, 0xff0d)  # Return
    finally:
        keyboard.close()

    # The prompt for the code: title, caption and field all say what to paste.
    field = app.shown("text", CODE_PROMPT)
    prompt = field
    while prompt.parent is not None and prompt.parent.getRoleName() != "application":
        prompt = prompt.parent
    assert (prompt.getRoleName(), prompt.name) == ("frame", CODE_PROMPT), (prompt.getRoleName(), prompt.name)
    parts = [(n.getRoleName(), n.name) for n in walk(prompt) if n.getRoleName() in ("label", "text", "push button")]
    assert parts == [("label", CODE_PROMPT), ("text", CODE_PROMPT), ("push button", "OK"),
                     ("push button", "Cancel")], parts
    field.queryEditableText().setTextContents("4/a11y-code")
    press(next(n for n in walk(prompt) if n.getRoleName() == "push button" and n.name == "OK"))

    great = app.shown("label", "Your google calendar has been authorised! Now choose which calendars you would "
                               "like synced.")
    box = great
    while box.getRoleName() not in ("alert", "dialog"):
        box = box.parent
    press(next(n for n in walk(box) if n.getRoleName() == "push button" and n.name == "OK"))

    # The picker, in the Settings screen's place.
    calendars = app.shown("table", "Calendars.")
    picker = calendars.parent.parent
    assert controls(picker) == [("table", "Calendars."), ("push button", "Done.")], controls(picker)
    assert heading(calendars) == "Calendars:", heading(calendars)
    assert cell_texts(calendars) == [id + " (unselected)" for id in CALENDARS], cell_texts(calendars)
    assert list(calendars.queryTable().getSelectedRows()) == [0]
    app.gone("slider", "Application volume.")

    # Activating the second row (Enter) switches that calendar on.
    cell = calendars.queryTable().getAccessibleAt(1, 0)
    action = cell.queryAction()
    action.doAction(next(i for i in range(action.nActions) if action.getName(i) == "activate"))
    wait_for("the switched row", lambda: cell_texts(calendars)[1] == CALENDARS[1] + " (selected)")
    assert cell_texts(calendars)[0] == CALENDARS[0] + " (unselected)"

    # Done. brings the Settings screen back, the focus on the account's button.
    press(app.shown("push button", "Done."))
    app.shown("slider", "Application volume.")
    app.gone("table", "Calendars.")
    edit = app.shown("push button", "Edit what calendars are synced for google Calendar.")
    wait_for("the focus on the Google button", lambda: focused(edit))


def check(exe):
    server = ThreadingHTTPServer(("127.0.0.1", 0), google_stand_in)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    app = merivane(exe, "http://127.0.0.1:%d" % server.server_address[1])
    try:
        check_settings_screen(app)
        check_picker(app)
        # Exit! on this screen ends the program.
        exit_button = next(n for n in app.all("push button", "Exit!") if showing(n))
        press(exit_button)
        app.proc.wait(LIMIT)
    finally:
        app.end()
        server.shutdown()


if __name__ == "__main__":
    check(os.path.abspath(sys.argv[1]))
    print("settings: every control read as expected")
