"""Keys typed at once after the first switch to a screen, while that screen is being built over
10,000 stored events: each takes effect on the new screen, as on any later switch."""
import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import merivane_a11y as a11y  # noqa: E402
from a11y_support import cbor, merivane  # noqa: E402

EXECUTABLE = os.path.abspath(sys.argv[1])


def many_events(count):
    """`count` events spread over the days of 2031, each in one of twenty categories."""
    events = []
    for n in range(count):
        month, day = n % 12 + 1, n % 28 + 1
        events.append({
            "year": 2031, "month": month, "day": day, "hour": n % 24, "minute": n % 60,
            "category": "Group " + str(n % 20), "alarmtype": "None.", "reminders": [False, False, False],
            "confirmed": "attending", "attenders": [], "location": "", "datestr": "",
            "org": "You.", "repeat": [0, 0, 0, 0, 0], "text": "Event " + str(n), "google_id": [],
            "microsoft_id": [], "gc": [], "mc": [],
        })
    return events


EVENTS_FILE = cbor(many_events(10000))


def focused_control(frame):
    found = [node for node in a11y.showing_descendants(frame)
             if a11y.has(node, pyatspi.STATE_FOCUSED) and node.getRole() != pyatspi.ROLE_TABLE_CELL]
    return found[-1] if found else None


def tab_at_once_lands_on_the_second_control(shortcut, screen, second):
    run = merivane(EXECUTABLE, files={"share/Merivane/events.dat": EVENTS_FILE})
    try:
        frame = a11y.wait_for(lambda: next((child for child in run.app if child.getRole() == pyatspi.ROLE_FRAME),
                                           None))
        screen_list = a11y.wait_for(lambda: a11y.shown_screen_list(frame))
        a11y.check(a11y.wait_for(lambda: a11y.has(screen_list, pyatspi.STATE_FOCUSED)), "the start's focus")
        a11y.give_keyboard_to(frame)
        a11y.press(shortcut)
        a11y.press("Tab")
        shown = a11y.wait_for(lambda: a11y.controls(frame) == a11y.SCREENS[screen], 60)
        a11y.check(shown, screen + " never shown")

        def on_second():
            node = focused_control(frame)
            return node is not None and node.name == second
        landed = a11y.wait_for(on_second, 20)
        node = focused_control(frame)
        a11y.check(landed, shortcut + " then Tab: the focus is on " + repr(node.name if node else None) +
                   ", wanted " + repr(second))
    finally:
        run.end()


if __name__ == "__main__":
    sys.exit(a11y.run([
        ("Alt+4 then Tab at once lands on views.",
         lambda: tab_at_once_lands_on_the_second_control("<Alt>4", "Events.", "views.")),
        ("Alt+5 then Tab at once lands on Show Seconds.",
         lambda: tab_at_once_lands_on_the_second_control("<Alt>5", "Settings.", "Show Seconds.")),
        ("Alt+2 then Tab at once lands on Your clocks.",
         lambda: tab_at_once_lands_on_the_second_control("<Alt>2", "Clock.", "Your clocks.")),
    ]))
