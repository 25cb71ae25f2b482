"""A list at the scale of a big calendar, as a screen reader's user meets it: 100,000 stored events
of one category, the Events screen switched to Category View with real keys, and the events list
walked with End, Home, the page keys and Ctrl with the arrows. After every key the focused row is
the one selected row, and its text read over AT-SPI is the event that lies there."""
import datetime
import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import merivane_a11y as a11y  # noqa: E402
from a11y_support import cbor, merivane  # noqa: E402

EXECUTABLE = os.path.abspath(sys.argv[1])
COUNT = 100000
LAST = COUNT - 1
FIRST_DAY = datetime.date(2031, 1, 1)


def start_of(n):
    """Event n: a day of events a minute apart, then the next day."""
    return FIRST_DAY + datetime.timedelta(days=n // 1440), n // 60 % 24, n % 60


def ordinal(day):
    if day % 100 in (11, 12, 13):
        return str(day) + "th"
    return str(day) + {1: "st", 2: "nd", 3: "rd"}.get(day % 10, "th")


def date_text(day):
    return "%s, %s %s, %d" % (day.strftime("%A"), day.strftime("%B"), ordinal(day.day), day.year)


def row_text(n):
    """Event n's row in Category View."""
    day, hour, minute = start_of(n)
    return "%s, at %02d:%02d; Event %d; Never." % (date_text(day), hour, minute, n)


def events_file():
    events = []
    for n in range(COUNT):
        day, hour, minute = start_of(n)
        events.append({
            "year": day.year, "month": day.month, "day": day.day, "hour": hour, "minute": minute,
            "category": "Work", "alarmtype": "None.", "reminders": [False, False, False],
            "confirmed": "attending", "attenders": [], "location": "", "datestr": date_text(day),
            "org": "You.", "repeat": [0, 0, 0, 0, 0], "text": "Event " + str(n), "google_id": [],
            "microsoft_id": [], "gc": [], "mc": [],
        })
    return cbor(events)


def shown_table(frame, name):
    tables = [node for node in a11y.showing_descendants(frame)
              if node.getRole() in a11y.LIST_ROLES and node.name == name]
    return tables[0] if len(tables) == 1 else None


def the_one_selected_row(table):
    """The selected row when exactly one row is selected and it is the focused one, else None.
    Only that row is read: reading every row of a long list takes minutes over the bus."""
    rows = table.queryTable().getSelectedRows()
    if len(rows) != 1:
        return None
    return rows[0] if a11y.has(a11y.cell(table, rows[0]), pyatspi.STATE_FOCUSED) else None


# Each key from the row the one before left, and where it leads: a row, or a range of rows for
# the page keys (a page is as many rows as the list shows).
KEYS = [
    ("End", LAST),
    ("Home", 0),
    ("Page_Down", range(1, 200)),
    ("<Control>Down", "+1"),
    ("<Control>Up", "-1"),
    ("<Control>End", LAST),
    ("Up", LAST - 1),
    ("<Control>Home", 0),
    ("<Shift>End", LAST),
    ("Page_Up", range(LAST - 200, LAST)),
    ("<Control>space", "+0"),
    ("<Control>Page_Up", "page before"),
    ("Down", "+1"),
    ("<Shift>Up", "-1"),
]


def walk_the_events_list():
    run = merivane(EXECUTABLE, files={"share/Merivane/events.dat": events_file()})
    try:
        frame = a11y.wait_for(lambda: next((child for child in run.app if child.getRole() == pyatspi.ROLE_FRAME),
                                           None), 60)
        a11y.check(frame is not None, "no main window")
        screen_list = a11y.wait_for(lambda: a11y.shown_screen_list(frame), 60)
        a11y.check(screen_list is not None and a11y.wait_for(lambda: a11y.has(screen_list, pyatspi.STATE_FOCUSED)),
                   "the start's focus")
        a11y.give_keyboard_to(frame)
        a11y.press("<Alt>4")
        views = a11y.wait_for(lambda: shown_table(frame, "views."), 60)
        a11y.check(views is not None, "the Events screen never shown")
        a11y.press("Tab")
        a11y.check(a11y.wait_for(lambda: a11y.has(views, pyatspi.STATE_FOCUSED)), "Tab never reached views.")
        a11y.press("Down")
        events = a11y.wait_for(lambda: shown_table(frame, "events."))
        a11y.check(a11y.wait_for(lambda: shown_table(frame, "Category View.") is not None and
                                 events.queryTable().nRows == COUNT, 60),
                   "Category View never listed the %d events" % COUNT)
        groups = shown_table(frame, "Category View.")
        a11y.check(a11y.list_rows(groups) == ["Work"], "groups: %r" % a11y.list_rows(groups))
        for row in (0, 1, 1439, 1440, 54321, LAST):
            a11y.check(a11y.cell(events, row).name == row_text(row),
                       "row %d reads %r, wanted %r" % (row, a11y.cell(events, row).name, row_text(row)))

        a11y.press("Tab")
        a11y.press("Tab")
        a11y.check(a11y.wait_for(lambda: a11y.has(events, pyatspi.STATE_FOCUSED)), "Tab never reached events.")
        a11y.check(a11y.wait_for(lambda: the_one_selected_row(events) == 0),
                   "the events list took the keyboard without its first row focused and selected")
        at = 0
        for keys, goal in KEYS:
            if goal == "page before":
                wanted = range(max(at - 200, 0), at)
            elif isinstance(goal, str):
                wanted = [at + int(goal)]
            elif isinstance(goal, range):
                wanted = goal
            else:
                wanted = [goal]
            a11y.press(keys)

            def arrived():
                row = the_one_selected_row(events)
                return (row,) if row is not None and row in wanted else None
            landed = a11y.wait_for(arrived, 20)
            a11y.check(landed is not None,
                       "%s from row %d: selected rows %r, wanted one of %r, focused and alone" %
                       (keys, at, list(events.queryTable().getSelectedRows()), wanted))
            at = landed[0]
            a11y.check(the_one_selected_row(events) == at, keys + ": a second selected row appeared")
            a11y.check(a11y.cell(events, at).name == row_text(at),
                       "%s: row %d reads %r, wanted %r" % (keys, at, a11y.cell(events, at).name, row_text(at)))
            a11y.check(events.queryTable().nRows == COUNT, keys + ": the rows changed")
    finally:
        run.end()


if __name__ == "__main__":
    sys.exit(a11y.run([
        ("100,000 events in Category View: one selected row, the focused one, read as listed",
         walk_the_events_list),
    ]))
