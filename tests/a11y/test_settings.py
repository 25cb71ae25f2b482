"""The Settings screen and the calendar picker as a screen reader finds them.

Starts Merivane (the path is the first argument) in a home of its own, with the Google sign-in and
Calendar addresses pointed at a small stand-in for Google on 127.0.0.1, reads the accessible tree
over AT-SPI and checks the role and name of every control. The picker is reached the way a user
reaches it: the Google button, the code typed into the prompt, OK on the "Great!" box.
"""
import ctypes
import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y_support import (  # noqa: E402
    activate_row, cell_texts, controls, heading, merivane, press, showing, wait_for, walk,
)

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


def focused(node):
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def with_google(google):
    """The program's settings that lead its sign-in and calendar calls to `google`."""
    return dict(MERIVANE_SITE="https://maker.example/", MERIVANE_OPENER="/bin/true",
                MERIVANE_GOOGLE_CLIENT_ID="123456789012-a11y.apps.googleusercontent.com",
                MERIVANE_GOOGLE_CLIENT_SECRET="a11y-secret",
                MERIVANE_GOOGLE_TOKEN_URI=google + "/token", MERIVANE_GOOGLE_API=google + "/calendar/v3")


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
    app.choose_screen(4)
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
    wait_for("the screen list has the keyboard focus after the switch", lambda: focused(screens))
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
    activate_row(calendars, 1)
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
    app = merivane(exe, env=with_google("http://127.0.0.1:%d" % server.server_address[1]))
    try:
        check_settings_screen(app)
        check_picker(app)
        # Exit! on this screen ends the program.
        app.press_exit()
    finally:
        app.end()
        server.shutdown()


if __name__ == "__main__":
    check(os.path.abspath(sys.argv[1]))
    print("settings: every control read as expected")
