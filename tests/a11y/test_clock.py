"""The Clock screen and its sub-screens as a screen reader finds them: the clocks, the add-a-clock
screen, the stopwatch, the alarms and timers screen, add alarm and add timer.

Starts Merivane (the path is the first argument) in a home of its own, reads the accessible tree
over AT-SPI and checks the role and name of every control; the sub-screens are opened and closed
the way assistive technology does it (button and row actions).
"""
import os
import re
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y_support import (  # noqa: E402
    LIMIT, activate_row, cell_texts, controls, heading, inner, merivane, press, showing, wait_for,
)

ZONE = "Europe/Paris"  # the machine's zone as the program sees it: its first and only clock


def enabled(node):
    return node.getState().contains(pyatspi.STATE_SENSITIVE)


def panel_of(node):
    """The screen panel that holds a control."""
    while node.parent is not None and node.parent.getRoleName() == "scroll pane":
        node = node.parent
    return node.parent


def text_of(field):
    t = field.queryText()
    return t.getText(0, t.characterCount)


def clock_screen(app):
    clocks = app.shown("table", "Your clocks.")
    panel = panel_of(clocks)
    assert controls(panel) == [
        ("label", "Screen Selection."), ("table", "Screen Selection."),
        ("label", "Clocks."), ("table", "Your clocks."),
        ("label", "Current time."), ("text", "Current Time."),
        ("push button", "Add a clock!"), ("push button", "Stopwatch."),
        ("push button", "Alarms and timers."), ("push button", "Exit!"),
    ], controls(panel)
    return clocks, panel


def child(panel, role, name):
    """The control of a panel with this role and name."""
    return next(c for c in (inner(panel.getChildAtIndex(i)) for i in range(panel.childCount))
                if c.getRoleName() == role and c.name == name)


def button_on(panel, name):
    return child(panel, "push button", name)


def check_clock_screen(app):
    clocks, panel = clock_screen(app)
    assert heading(clocks) == "Your clocks.", heading(clocks)
    assert cell_texts(clocks) == [ZONE], cell_texts(clocks)
    screens = child(panel, "table", "Screen Selection.")
    assert heading(screens) == "Screen Selection."
    assert cell_texts(screens) == ["Main Screen.", "Clock.", "Calendar.", "Events.", "Settings."]
    field = child(panel, "text", "Current Time.")
    # The time of the only clock, with seconds in the 24-hour form.
    wait_for("the current time", lambda: re.fullmatch(r"\d\d:\d\d:\d\d", text_of(field)))
    return panel


def check_add_a_clock(app, clock_panel):
    # The country names are built by the loader shortly after start; the screen lists them as
    # they stand when it opens, so it is opened again until they are there.
    def opened_with_names():
        press(button_on(clock_panel, "Add a clock!"))
        countries = app.shown("table", "Countries.")
        if cell_texts(countries):
            return countries
        press(button_on(panel_of(countries), "Close."))
        app.gone("table", "Countries.")
        return None

    countries = wait_for("the country names", opened_with_names)
    panel = panel_of(countries)
    assert controls(panel) == [
        ("label", "Countries."), ("table", "Countries."),
        ("label", "timezones."), ("table", "Timezones."),
        ("push button", "Close."),
    ], controls(panel)
    zones = child(panel, "table", "Timezones.")
    assert heading(countries) == "Countries."
    names = cell_texts(countries)
    assert len(names) > 200 and names == sorted(names), names[:5]
    # The first country is selected at once and its zones listed.
    assert heading(zones) == "Timezones.", heading(zones)
    assert cell_texts(zones), names[0]
    assert not showing(clock_panel)
    press(button_on(panel, "Close."))
    app.gone("table", "Countries.")
    clock_screen(app)


def check_stopwatch(app, clock_panel):
    press(button_on(clock_panel, "Stopwatch."))
    start = app.shown("push button", "Start.")
    panel = panel_of(start)
    assert controls(panel) == [
        ("push button", "Start."), ("push button", "Lap."), ("label", "Information."),
        ("text", "Results."), ("push button", "Close."),
    ], controls(panel)
    lap = button_on(panel, "Lap.")
    results = child(panel, "text", "Results.")
    assert not enabled(lap)
    assert text_of(results) == "Nothing yet."
    press(start)
    stop = app.shown("push button", "Stop.")
    wait_for("Lap. enabled", lambda: enabled(lap))
    press(lap)
    press(stop)
    app.shown("push button", "Start.")
    lines = wait_for("the results", lambda: text_of(results).startswith("Time: ") and text_of(results).splitlines())
    assert len(lines) == 2 and lines[0].endswith(" Seconds.") and lines[1].startswith("1: "), lines
    assert not enabled(lap)
    press(button_on(panel, "Close."))
    app.gone("push button", "Lap.")
    clock_screen(app)


def check_alarms(app, clock_panel):
    press(button_on(clock_panel, "Alarms and timers."))
    pending = app.shown("table", "Alarms and Timers.")
    panel = panel_of(pending)
    assert controls(panel) == [
        ("label", "Alarms and timers."), ("table", "Alarms and Timers."),
        ("push button", "Add timer."), ("push button", "Add alarm."), ("push button", "Close."),
    ], controls(panel)
    assert heading(pending) == "Alarms and Timers."
    assert cell_texts(pending) == []

    # Add alarm, closed without adding.
    press(button_on(panel, "Add alarm."))
    hours = app.shown("table", "Hour.")
    add_panel = panel_of(hours)
    assert controls(add_panel) == [
        ("table", "Hour."), ("table", "Minute."), ("push button", "Add."), ("push button", "Close."),
    ], controls(add_panel)
    minutes = child(add_panel, "table", "Minute.")
    assert heading(hours) == "Hour." and heading(minutes) == "Minute."
    assert cell_texts(hours) == ["%02d" % h for h in range(24)]
    assert cell_texts(minutes) == ["%02d" % m for m in range(60)]
    press(button_on(add_panel, "Close."))
    app.gone("table", "Hour.")

    # Add timer: activating a duration sets it and lists it.
    panel = panel_of(app.shown("table", "Alarms and Timers."))
    press(button_on(panel, "Add timer."))
    timers = app.shown("table", "Timer.")
    timer_panel = panel_of(timers)
    assert controls(timer_panel) == [("table", "Timer."), ("push button", "Close.")], controls(timer_panel)
    assert heading(timers) == "Timer."
    durations = cell_texts(timers)
    assert len(durations) == 14 and durations[0] == "ten seconds" and durations[-1] == "three hours", durations
    activate_row(timers, durations.index("three hours"))
    app.gone("table", "Timer.")
    pending = app.shown("table", "Alarms and Timers.")
    wait_for("the new timer", lambda: cell_texts(pending) == ["Timer for three hours"])

    press(button_on(panel_of(pending), "Close."))
    app.gone("table", "Alarms and Timers.")
    clock_screen(app)


def check(exe):
    app = merivane(exe, env={"TZ": ZONE})
    try:
        # The Clock screen: chosen from the Main Screen's list as a screen reader selects a row.
        app.choose_screen(1)
        clock_panel = check_clock_screen(app)
        check_add_a_clock(app, clock_panel)
        check_stopwatch(app, clock_panel)
        check_alarms(app, clock_panel)

        # Exit! on this screen ends the program.
        press(button_on(clock_panel, "Exit!"))
        app.proc.wait(LIMIT)
    finally:
        app.end()


if __name__ == "__main__":
    check(os.path.abspath(sys.argv[1]))
    print("clock: every control read as expected")
