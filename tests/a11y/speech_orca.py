#!/usr/bin/python3
"""What the Orca screen reader says while Merivane is used from the keyboard: the start, the screen
lists, Alt+1 to Alt+5, Tab around every screen, Space to today in the calendar, the read-only
fields, a check box, the volume slider, two timers whose boxes open over one another, and the window
shown again after it was hidden on several screens and woken by a second start. The voice takes time to say each message, so a message
that Orca breaks off for the next is heard cut ("[cut]").

usage: speech_orca.py MERIVANE_EXECUTABLE"""
import datetime
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import merivane_a11y as a11y  # noqa: E402
from speech_session import Failure, alone, in_own_session, session  # noqa: E402

SCREENS = ["Main Screen.", "Clock.", "Calendar.", "Events.", "Settings."]
# speech-dispatcher says the colons of a time as words.
TIME = r"re:\d\d colon \d\d"
# What the tick's rewrite of a focused field must never cause.
SELECTION = ["selected", "Selection", "selection"]
# Said when the focus lands on another control.
ELSEWHERE = ["push button", "table", "check box", "slider", "Screen Selection."]
# The window's name, heard to its end.
WINDOW = r"re:(^|\| )Merivane Version [^|]* frame\.( \||$)"
# A fired alarm's or timer's box, title and text heard to their end.
BOX = "alert Hello! | This is your set alarm slash timer. |"
CUT = "[cut]"
# The stopwatch's results box taking the focus at a Stop, read from its "Time:" line.
RESULTS = ["read only text", r"re:Time\W[^|]*\d"]
# Where a message may be cut off, the voice speaks as a quick listener's does.
LISTENING = dict(pace=session.LISTENER)


def woken():
    """The window shown again by a second start: its name heard whole, then the Main Screen's list."""
    return dict(expect=[WINDOW, "Screen Selection.", "Main Screen."], absent=[CUT] + SCREENS[1:], **LISTENING)


def only_screen(name):
    """A screen list presenting its row `name` and no other screen."""
    return dict(expect=["Screen Selection.", name], absent=[s for s in SCREENS if s != name])


def list_named(name, rows=None, row=None):
    """Focus that lands in a list of another panel: the list's name, that it is a table, its size
    and its focused row when given."""
    size = "table with %d rows" % rows if rows is not None else "table with"
    return dict(expect=[name, size] + ([row] if row else []), absent=["column header"])


def stop(*words):
    """A control that Tab reaches: what it is called and what it is."""
    return dict(expect=list(words), absent=["column header"])


def tab_to(*words):
    return ("Tab to " + words[0], ["Tab"], stop(*words))


def field(name, text=TIME):
    """Focus on a read-only field says its name and its text; the tick's rewrites announce no
    selection; Up and Down leave the focus in the field. (Orca reads a field's label, which may
    differ from its name in case only: "Current time." for "Current Time.".)"""
    said_name = "re:(?i)" + re.escape(name)
    return [
        ("Tab to " + name, ["Tab"], dict(expect=[said_name, "read only", text], absent=SELECTION)),
        ("the tick rewrites " + name, [], dict(listen=2.5, absent=SELECTION)),
        ("Up in " + name, ["Up"], dict(absent=ELSEWHERE + SELECTION)),
        ("Down in " + name, ["Down"], dict(absent=ELSEWHERE + SELECTION)),
    ]


def back_to_list(screen, last):
    """Tab from the last control returns to the screen list on the screen's own row; Shift+Tab from
    the list goes back to the last control, never to the list's column header."""
    return [
        ("Tab back to the screen list", ["Tab"], only_screen(screen)),
        ("Shift+Tab from the screen list", ["<Shift>Tab"], stop(*last)),
        ("Tab to the screen list again", ["Tab"], only_screen(screen)),
    ]


def stopwatch_steps():
    """The stopwatch freshly opened: its first Stop reads the results box, "Time:" line first, as
    every later Stop does. (Orca names the box by its label, "Information.")"""
    return [
        ("Alt+2 for the stopwatch", ["<Alt>2"], only_screen("Clock.")),
        ("Tab to Stopwatch.", ["Tab"] * 4, stop("Stopwatch.", "push button")),
        ("open Stopwatch.", ["space"], stop("Start.", "push button")),
        ("Start.", ["space"], dict(expect=[alone("Stop.")])),
        ("the first Stop. reads the results", ["space"], dict(expect=RESULTS)),
        ("Shift+Tab to Start. again", ["<Shift>Tab"], stop("Start.", "push button")),
        ("Start. once more", ["space"], dict(expect=[alone("Stop.")])),
        ("a later Stop. reads them too", ["space"], dict(expect=RESULTS)),
        ("Tab to the stopwatch's Close.", ["Tab"], stop("Close.", "push button")),
        ("close the stopwatch", ["space"], list_named("Screen Selection.", 5, "Clock.")),
        ("Alt+1 after the stopwatch", ["<Alt>1"], only_screen("Main Screen.")),
    ]


class sounds:
    """The alert sounds the program starts and stops, as its audio layer writes them down (each
    line: seconds since the epoch, the stream's number, what was done, the file)."""

    TRACE = "sound-trace.log"

    def __init__(self, run):
        self.path = os.path.join(run.folder, "app", self.TRACE)

    def calls(self):
        try:
            with open(self.path, encoding="utf-8") as trace:
                lines = [line.split(" ", 3) for line in trace if line.endswith("\n")]
        except FileNotFoundError:
            return []
        return [(float(t), int(number), what) for t, number, what, _ in lines]

    def looping(self):
        """The looping streams, in the order they started: (number, when)."""
        return [(number, t) for t, number, what in self.calls() if what == "play-loop"]

    def stopped(self, since=0.0):
        """The streams stopped while still playing since `since`, in order: (number, when)."""
        return [(number, t) for t, number, what in self.calls() if what == "stop-playing" and t >= since]


def provide_sounds(run):
    """The program plays its sounds from the "sounds/" folder beside its data folder."""
    link = os.path.join(run.folder, "app", "sounds")
    if not os.path.exists(link):
        here = os.path.dirname(os.path.abspath(__file__))
        os.symlink(os.path.join(os.path.dirname(os.path.dirname(here)), "sounds"), link)


def wait_for(what, check, seconds=20.0):
    end = time.monotonic() + seconds
    while not check():
        if time.monotonic() > end:
            raise Failure("never happened: " + what)
        time.sleep(0.05)


def box_announcements(run, since):
    """When each alert box was announced since `since`."""
    return [m["t"] for m in run.speech.since(since) if m["kind"] == "text" and m["text"].startswith("alert Hello!")]


# The longest an alert box waits to open after its alert fired, and the longest a screen reader here
# takes to start announcing a box after it opened.
LONGEST_BOX_WAIT = 8.0
ANNOUNCE_DELAY = 2.0


def three_boxes_in_firing_order(run):
    """Three twenty-second timers set about a second apart: their boxes open one over the other in the
    order the timers fired, each read whole, each within the longest wait; Enter on each top box
    stops that timer's sound alone, last fired first."""
    trace = sounds(run)
    state = {}

    def mark():
        provide_sounds(run)
        state["since"] = time.time()

    def within_the_bound():
        started = trace.looping()
        state["started"] = [number for number, _ in started[-3:]]
        said = box_announcements(run, state["since"])
        if len(started) < 3 or len(said) < 3:
            raise Failure("three timers: %d sounds started, %d boxes announced" % (len(started), len(said)))
        for (number, fired), announced in zip(started[-3:], said[:3]):
            if announced - fired > LONGEST_BOX_WAIT + ANNOUNCE_DELAY:
                raise Failure("three timers: a box announced %.1f s after its timer fired" % (announced - fired))

    def stops(k):
        """The Enter on the top box stopped the sound of the timer fired k-th, and no other."""
        def check():
            if len(state.get("started", [])) < 3 or "enter" not in state:
                raise Failure("no three timers to check")
            since = state["enter"]
            wait_for("a sound stops", lambda: trace.stopped(since), 5)
            time.sleep(0.5)
            stopped = [number for number, _ in trace.stopped(since)]
            # Two timers that fired in one pass may have started their sounds either way round.
            fired = dict(trace.looping())
            expected = state["started"][k]
            if len(stopped) != 1 or abs(fired.get(stopped[0], 0.0) - fired[expected]) >= 0.5:
                raise Failure("Enter on the box of timer %d stopped streams %s of %s" % (k + 1, stopped, state["started"]))
        return check

    def enter():
        state["enter"] = time.time()
        a11y.press("Return")

    return [
        ("sounds for the timers", None, dict(act=mark)),
        ("Tab to Add timer. for three timers", ["Tab"], stop("Add timer.", "push button")),
        ("open Add timer. for three timers", ["space"], list_named("Timer.", 14, "ten seconds.")),
        # Twenty seconds: under load the keys and the screen reader may lag by several seconds, and
        # no box may come up before the last timer is set.
        ("Down to twenty seconds.", ["Down"], dict(expect=["twenty seconds."])),
        ("Enter, and two more timers a second apart", ["Return", "Tab", "space", "Down", "Return", "Tab", "space",
                                                       "Down", "Return"],
         dict(gap=0.25, expect=["Alarms and Timers.", "table with 3 rows"], **LISTENING)),
        ("three timers' boxes come up", [], dict(expect=[r"re:(?s)%s.*%s.*%s" % ((re.escape(BOX),) * 3)],
                                                   absent=[CUT], limit=60, **LISTENING)),
        ("each box within the longest wait", None, dict(act=within_the_bound)),
        ("Enter closes the third box", None, dict(act=enter, expect=[BOX], absent=["Merivane"], **LISTENING)),
        ("only the third timer's sound stops", None, dict(act=stops(2))),
        ("Enter closes the second box", None, dict(act=enter, expect=[BOX], absent=["Merivane"], **LISTENING)),
        ("only the second timer's sound stops", None, dict(act=stops(1))),
        ("Enter closes the first of three", None, dict(act=enter, expect=["Alarms and Timers."], absent=["alert"])),
        ("only the first timer's sound stops", None, dict(act=stops(0))),
    ]


def a_box_answered_while_the_next_waits(run):
    """Two timers due about a second apart: while the second box waits for the first to be read, Enter closes
    the first box at once and stops its sound, and the second box opens and is read."""
    trace = sounds(run)
    state = {}

    def enter_while_the_next_waits():
        # Both timers have fired (their sounds play) and one box was read.
        wait_for("both timers fire", lambda: len(trace.looping()) >= state["before"] + 2)
        if len(box_announcements(run, state["since"])) != 1:
            raise Failure("the second box did not wait for the first")
        state["enter"] = time.time()
        a11y.press("Return")

    def first_sound_stopped():
        if "enter" not in state:
            raise Failure("no Enter on the first box")
        started = [number for number, _ in trace.looping()[state["before"]:]]
        stopped = trace.stopped(state["enter"])
        said = box_announcements(run, state["enter"])
        if len(stopped) != 1 or stopped[0][0] not in started or not said or stopped[0][1] > said[0]:
            raise Failure("Enter on the first box: streams %s stopped (of %s) before the second box was "
                          "announced at %s" % (stopped, started, said[:1]))
        state["left"] = [number for number in started if number != stopped[0][0]]

    def second_sound_stopped():
        if "left" not in state:
            raise Failure("no first box to follow")
        wait_for("the second sound stops", lambda: len(trace.stopped(state["enter"])) >= 2, 5)
        stopped = [number for number, _ in trace.stopped(state["enter"])]
        if stopped[1:] != state["left"]:
            raise Failure("Enter on the second box stopped streams %s" % stopped)

    def mark():
        state["before"] = len(trace.looping())
        state["since"] = time.time()

    return [
        ("Tab to Add timer. for two timers together", ["Tab"], stop("Add timer.", "push button")),
        ("open Add timer. for two timers together", ["space"], list_named("Timer.", 14, "ten seconds.")),
        ("Down to twenty seconds. for two timers", ["Down"], dict(expect=["twenty seconds."])),
        ("the sounds so far", None, dict(act=mark)),
        ("set both timers", ["Return", "Tab", "space", "Down", "Return"],
         dict(gap=0.25, expect=["Alarms and Timers.", "table with 2 rows"])),
        ("the first box comes up", [], dict(expect=[BOX], limit=40)),
        # The key's echo is cut by the second box; the box itself is heard whole.
        ("Enter on it while the second waits", None, dict(act=enter_while_the_next_waits, expect=[BOX], **LISTENING)),
        ("its sound stopped before the second box was read", None, dict(act=first_sound_stopped)),
        ("Enter closes the second box", ["Return"], dict(expect=["Alarms and Timers."], absent=["alert"])),
        ("the second sound stops", None, dict(act=second_sound_stopped)),
    ]


def steps(run):
    out = [
        ("start", None, woken()),
        ("Down in the screen list", ["Down"], only_screen("Clock.")),
        ("Down again", ["Down"], only_screen("Calendar.")),
        ("Up", ["Up"], only_screen("Clock.")),
        ("Up to the first row", ["Up"], only_screen("Main Screen.")),
    ]
    for key, name in zip("23451", SCREENS[1:] + SCREENS[:1]):
        out.append(("Alt+" + key, ["<Alt>" + key], only_screen(name)))

    # The Main Screen.
    out += field("Time.")
    out.append(tab_to("Date."))
    out += field("Status.", "Time until next sync")
    out += [tab_to("Resync.", "push button"), tab_to("Hide Window.", "push button"), tab_to("Exit!", "push button")]
    out += back_to_list("Main Screen.", ("Exit!", "push button"))

    # The Clock screen.
    out.append(("Alt+2", ["<Alt>2"], only_screen("Clock.")))
    out.append(tab_to("Your clocks.", "table"))
    out += [("Shift+Tab from Your clocks.", ["<Shift>Tab"], only_screen("Clock.")),
            tab_to("Your clocks.", "table")]
    out += field("Current Time.")
    out += [tab_to("Add a clock!", "push button"), tab_to("Stopwatch.", "push button"),
            tab_to("Alarms and timers.", "push button"), tab_to("Exit!", "push button")]
    out += back_to_list("Clock.", ("Exit!", "push button"))

    # The Calendar screen. Space on this month's row in another year moves no row of the months
    # list, and still says where the lists went: today, its month and year.
    today = datetime.date.today()
    out.append(("Alt+3", ["<Alt>3"], only_screen("Calendar.")))
    out += [tab_to("Years.", "table"),
            ("Down Down in Years.", ["Down", "Down"], dict(expect=[str(today.year + 2)])),
            tab_to("months.", "table", today.strftime("%B")),
            ("Space in months. goes to today", ["space"],
             dict(expect=["Today", today.strftime("%B"), str(today.year)], absent=[str(today.year + 2)])),
            tab_to("days.", "table"),
            tab_to("Import ICS.", "push button"), tab_to("Export to ICS.", "push button"),
            tab_to("Exit!", "push button")]
    out += back_to_list("Calendar.", ("Exit!", "push button"))

    # The Events screen.
    out.append(("Alt+4", ["<Alt>4"], only_screen("Events.")))
    out += [tab_to("views.", "table"), tab_to("Date View.", "table"), tab_to("events.", "table"),
            tab_to("New!", "push button"), tab_to("Exit!", "push button")]
    out += back_to_list("Events.", ("Exit!", "push button"))

    # The Settings screen: a check box toggled and back, the volume slider moved every way.
    out.append(("Alt+5", ["<Alt>5"], only_screen("Settings.")))
    out += [
        tab_to("Show Seconds.", "check box", "checked"),
        ("Space on the check box", ["space"], dict(expect=["not checked"])),
        ("Space again", ["space"], dict(expect=[alone("checked")])),
        tab_to("Play new event sound.", "check box"),
        tab_to("Change to 12 hour format.", "push button"),
        tab_to("Alarm sound.", "table", "default."),
        tab_to("Time Notification sound.", "table"),
        tab_to("Time Notification setting.", "table"),
        tab_to("Application volume.", "slider", "100"),
    ]
    for keys, value in [("Down", "99"), ("Left", "98"), ("Page_Down", "88"), ("Up", "89"), ("Right", "90"),
                        ("Page_Up", "100"), ("Home", "0"), ("End", "100")]:
        out.append((keys + " on the slider", [keys], dict(expect=[alone(value)])))
    out += [tab_to("Authorise with Google Calendar.", "push button"),
            tab_to("Log in to Microsoft Calendar.", "push button"), tab_to("Exit!", "push button")]
    out += back_to_list("Settings.", ("Exit!", "push button"))

    # Back to a screen seen before: only its own row is presented.
    out.append(("Alt+2 again", ["<Alt>2"], only_screen("Clock.")))
    out.append(("Alt+1 again", ["<Alt>1"], only_screen("Main Screen.")))

    # A sub-screen in the place of the screen or sub-screen that held the focus: the list the focus
    # lands in is told by its name and size, as when Tab reaches it.
    out += [
        ("Alt+2 to the clocks", ["<Alt>2"], only_screen("Clock.")),
        ("Tab to Alarms and timers.", ["Tab"] * 5, stop("Alarms and timers.", "push button")),
        ("open Alarms and timers.", ["space"], dict(expect=["Alarms and Timers.", "table"])),
        ("Tab to Add alarm.", ["Tab", "Tab"], stop("Add alarm.", "push button")),
        ("open Add alarm.", ["space"], list_named("Hour.", 24)),
        ("Tab to its Close.", ["Tab"] * 3, stop("Close.", "push button")),
        ("close Add alarm.", ["space"], dict(expect=["Alarms and Timers.", "table"])),
        ("Tab to Add timer.", ["Tab"], stop("Add timer.", "push button")),
        ("open Add timer.", ["space"], list_named("Timer.", 14, "ten seconds.")),
        ("Tab to Add timer's Close.", ["Tab"], stop("Close.", "push button")),
        ("close Add timer.", ["space"], dict(expect=["Alarms and Timers.", "table"])),
        # Two ten-second timers set a second apart: both boxes are read whole, the second placed
        # over the first, and closing it reads the first again.
        ("Tab to Add timer. for a timer", ["Tab"], stop("Add timer.", "push button")),
        ("open Add timer. for a timer", ["space"], list_named("Timer.", 14, "ten seconds.")),
        ("Enter, and a second timer a second later", ["Return", "Tab", "space", "Return"],
         dict(gap=0.4, expect=["Alarms and Timers.", "table with 2 rows"], **LISTENING)),
        ("both timers' boxes come up", [], dict(expect=[r"re:(?s)%s.*%s" % (re.escape(BOX), re.escape(BOX))],
                                                 absent=[CUT], limit=40, **LISTENING)),
        ("Enter closes the top box", ["Return"], dict(expect=[BOX], absent=["Merivane"], **LISTENING)),
        ("Enter closes the first box", ["Return"], dict(expect=["Alarms and Timers."], absent=["alert"])),
    ]
    out += three_boxes_in_firing_order(run)
    out += a_box_answered_while_the_next_waits(run)
    out += [
        ("Tab to Add alarm. again", ["Tab", "Tab"], stop("Add alarm.", "push button")),
        ("open Add alarm. again", ["space"], list_named("Hour.", 24)),
        ("Alt+1 away from Add alarm.", ["<Alt>1"], only_screen("Main Screen.")),
        ("Alt+2 and Ctrl+A to add a clock", ["<Alt>2", "<Control>a"], list_named("Countries.")),
        ("Tab to its time zones", ["Tab"], dict(expect=["Timezones."])),
        ("Enter adds the zone", ["Return"], list_named("Your clocks.", 2)),
        # The wizard's stages, and back.
        ("Alt+N starts the wizard", ["<Alt>n"], list_named("Years.", 10)),
        ("Alt+N to its second stage", ["<Alt>n"], list_named("Category.", row="Uncategorised.")),
        ("Shift+Tab to Previous.", ["<Shift>Tab", "<Shift>Tab"], stop("Previous.", "push button")),
        ("back to the first stage", ["space"], list_named("Years.", 10)),
        ("Shift+Tab to Close", ["<Shift>Tab"], stop("Close", "push button")),
        ("Close leaves the wizard", ["space"], only_screen("Events.")),
        ("Alt+1 once more", ["<Alt>1"], only_screen("Main Screen.")),
    ]
    out += stopwatch_steps()

    # Hidden, then shown again by a second start, on the Main Screen, the Clock screen and the
    # alarms: the window and the Main Screen's list are presented again.
    out += [
        ("Ctrl+H hides the window", ["<Control>h"], {}),
        ("a second start shows it", None, dict(act=run.start_again, **woken())),
        ("Tab after it shows again", ["Tab"], stop("Time.", "read only")),
        ("Alt+2 before hiding", ["<Alt>2"], only_screen("Clock.")),
        ("Ctrl+H hides it on the Clock screen", ["<Control>h"], {}),
        ("a second start shows the Main Screen", None, dict(act=run.start_again, **woken())),
        ("Down to the Clock screen", ["Down"], only_screen("Clock.")),
        ("Tab to Alarms and timers. to hide there", ["Tab"] * 5, stop("Alarms and timers.", "push button")),
        ("open Alarms and timers. to hide there", ["space"], dict(expect=["Alarms and Timers.", "table"])),
        ("Ctrl+H hides it on the alarms", ["<Control>h"], {}),
        ("a second start shows the Main Screen again", None, dict(act=run.start_again, **woken())),
        # A start on a busy machine: the accessibility registry answers the program only after its
        # window was shown, made active and given the focus.
        ("a start that the registry answers late", None, dict(act=run.start_with_late_registry, **woken())),
    ]
    return out


def main():
    outer = in_own_session(sys.argv)
    if outer is not None:
        return outer
    # The audio layer writes down each sound's start and stop, beside the data folder.
    os.environ["MERIVANE_SOUND_TRACE"] = sounds.TRACE
    run = session(os.path.abspath(sys.argv[1]))
    failures = []
    try:
        for label, keys, check in steps(run):
            try:
                run.step(label, keys, **check)
            except Failure as failure:
                failures.append(str(failure))
                if len(failures) >= 8 or run.program.poll() is not None:
                    break
    finally:
        print("\n".join(run.transcript))
        run.end()
    for failure in failures:
        print("FAIL " + failure)
    print("speech: " + ("every step as expected" if not failures else "%d steps failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
