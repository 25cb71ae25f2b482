"""The Events screen, its event information view and its context menu as a screen reader finds them.

Starts Merivane (the path is the first argument) in a home of its own whose events.dat holds
three events, reads the accessible tree over AT-SPI and checks the role and name of every control;
the views are switched, the information view opened and closed, and the context menu opened, the
way assistive technology does it (row selection, row and button actions, keys).
"""
import ctypes
import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y_support import (  # noqa: E402
    activate_row, cbor, cell_texts, controls, heading, merivane, press, showing, wait_for, walk,
)


def event(day, hour, minute, text, category, datestr, gc=(), attenders=()):
    return {
        "year": 2031, "month": 4, "day": day, "hour": hour, "minute": minute, "category": category,
        "alarmtype": "Single.", "reminders": [True, False, False], "confirmed": "attending",
        "attenders": list(attenders), "location": "", "datestr": datestr, "org": "You.",
        "repeat": [0, 0, 0, 0, 0], "text": text, "google_id": [], "microsoft_id": [], "gc": list(gc), "mc": [],
    }


EVENTS = [
    event(1, 9, 0, "Standup", "Work", "Tuesday, April 1st, 2031"),
    event(1, 12, 30, "Planning", "primary@example.com", "Tuesday, April 1st, 2031",
          gc=[["primary@example.com", "g1"]],
          attenders=[{"email": "robin@example.com", "responseStatus": "needsAction", "self": True}]),
    event(2, 18, 0, "Dinner", "Home", "Wednesday, April 2nd, 2031"),
]


def key(keysym, held=None):
    """Presses and releases a key on the display, as the keyboard does (XTest), with a held key."""
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    assert display, "no display"
    try:
        codes = [x11.XKeysymToKeycode(display, sym) for sym in ([held] if held else []) + [keysym]]
        assert all(codes), "a key without a key code"
        for code in codes:
            xtst.XTestFakeKeyEvent(display, code, 1, 0)
        for code in reversed(codes):
            xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


XK_ESCAPE = 0xFF1B
XK_F10 = 0xFFC7
XK_SHIFT_L = 0xFFE1


def check(exe):
    app = merivane(exe, files={"share/Merivane/events.dat": cbor(EVENTS)})
    try:
        # The Events screen, chosen from the Main Screen's list as a screen reader selects a row.
        app.choose_screen(3)
        views = app.shown("table", "views.")
        panel = views.parent.parent
        assert controls(panel) == [
            ("label", "Screen Selection."), ("table", "Screen Selection."),
            ("label", "views."), ("table", "views."),
            ("label", "Categories."), ("table", "Date View."),
            ("label", "Events."), ("table", "events."),
            ("push button", "New!"), ("push button", "Exit!"),
        ], controls(panel)
        tables = {name: t for role, name in controls(panel) if role == "table"
                  for t in app.all("table", name) if t.parent.parent == panel}
        assert heading(tables["Screen Selection."]) == "Screen Selection."
        assert cell_texts(tables["Screen Selection."])[3] == "Events."
        assert heading(views) == "views."
        assert cell_texts(views) == ["Date View.", "Category View."], cell_texts(views)

        # The loader has filled the date view.
        groups = tables["Date View."]
        events = tables["events."]
        wait_for("the dates", lambda: cell_texts(groups) == ["Tuesday, April 1st, 2031", "Wednesday, April 2nd, 2031"])
        assert heading(groups) == "Date View."
        wait_for("the first date's events",
                 lambda: cell_texts(events) == ["09:00; Standup; Never.", "12:30; Planning; Never."])
        assert heading(events) == "Events."

        # The category view: the groups list takes the view's name.
        views.queryTable().addRowSelection(1)
        groups = app.shown("table", "Category View.")
        assert groups.parent.parent == panel
        assert heading(groups) == "Category View."
        wait_for("the categories", lambda: cell_texts(groups) == ["Work", "primary@example.com", "Home"])
        wait_for("the category's events",
                 lambda: cell_texts(events) == ["Tuesday, April 1st, 2031, at 09:00; Standup; Never."])
        assert events.name == "events."

        # Event information: Enter on a row, as its "activate" action gives it.
        activate_row(events, 0)
        field = app.shown("text", "Event information.")
        view = field.parent.parent if field.parent.getRoleName() == "scroll pane" else field.parent
        assert controls(view) == [
            ("label", "Event information."), ("text", "Event information."), ("push button", "Close."),
        ], controls(view)
        text = field.queryText().getText(0, -1)
        assert text.startswith("Date: Tuesday, April 1st, 2031\ntime: 9:0\nCategory: Work\n"), text
        assert text.endswith("Repeats: Never.\nStandup"), text
        assert not showing(views)
        press(app.shown("push button", "Close."))
        app.gone("text", "Event information.")
        views = app.shown("table", "views.")

        # The context menu of a Google event.
        groups.queryTable().addRowSelection(1)
        wait_for("the Google event's row",
                 lambda: cell_texts(events) == ["Tuesday, April 1st, 2031, at 12:30; Planning; Never."])
        wait_for("the events list's focus", lambda: events.queryComponent().grabFocus() and
                 events.getState().contains(pyatspi.STATE_FOCUSED))
        key(XK_F10, held=XK_SHIFT_L)
        entries = wait_for("the menu", lambda: [n for n in walk(app.app) if n.getRoleName() == "menu item"
                                                 and showing(n)])
        assert [(n.getRoleName(), n.name) for n in entries] == [
            ("menu item", "Invite new people."), ("menu item", "Attending."),
            ("menu item", "Tentative."), ("menu item", "Declined."),
        ], [(n.getRoleName(), n.name) for n in entries]
        key(XK_ESCAPE)
        wait_for("the menu closed", lambda: not any(n.getRoleName() == "menu item" and showing(n)
                                                    for n in walk(app.app)))

        # Exit! on this screen ends the program.
        app.press_exit()
    finally:
        app.end()


if __name__ == "__main__":
    check(os.path.abspath(sys.argv[1]))
    print("events: every control read as expected")
