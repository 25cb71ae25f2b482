"""The accessible tree of Merivane's five screens: every control's role and name, the screen lists'
rows, and where the focus stands after the start and after Alt+1 to Alt+5."""
import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import merivane_a11y as a11y  # noqa: E402

EXECUTABLE = os.path.abspath(sys.argv[1])


def expect_screen(frame, name):
    """The screen `name` is the one shown: its controls as required, the keyboard in its
    "Screen Selection." list, on its own row, which is selected."""
    index = a11y.SCREEN_NAMES.index(name)
    shown = a11y.wait_for(lambda: a11y.controls(frame) == a11y.SCREENS[name] and a11y.controls(frame), 30)
    a11y.check(shown, name + ": controls are " + repr(a11y.controls(frame)) + ", wanted " + repr(a11y.SCREENS[name]))
    # Looked up only once the new screen shows: before that the one showing is the old screen's.
    screen_list = a11y.wait_for(lambda: a11y.shown_screen_list(frame))
    a11y.check(screen_list is not None, name + ": not exactly one screen list showing")
    a11y.check(a11y.list_rows(screen_list) == a11y.SCREEN_NAMES, name + ": rows " + repr(a11y.list_rows(screen_list)))
    a11y.check(a11y.column_heading(screen_list) == "Screen Selection.", name + ": heading " + repr(a11y.column_heading(screen_list)))
    focused = a11y.wait_for(lambda: a11y.has(screen_list, pyatspi.STATE_FOCUSED), 30)
    a11y.check(focused, name + ": the keyboard is not in its screen list")
    row = a11y.wait_for(lambda: a11y.focused_row(screen_list) == index, 30)
    a11y.check(row, name + ": focused row " + str(a11y.focused_row(screen_list)) + ", wanted " + str(index))
    # Its own row alone: a screen reader presents the first selected row.
    selected = a11y.wait_for(lambda: a11y.selected_rows(screen_list) == [index], 30)
    a11y.check(selected, name + ": selected rows " + repr(a11y.selected_rows(screen_list)) + ", wanted " + str(index))
    # Every list's rows can be read, each as a text of its own.
    for node in a11y.showing_descendants(frame):
        if node.getRole() in a11y.LIST_ROLES:
            rows = a11y.list_rows(node)
            a11y.check(all(rows), name + ": a row of " + repr(node.name) + " reads as nothing")


def start_shows_the_main_screen():
    run = a11y.Merivane(EXECUTABLE)
    try:
        frame = run.frame()
        a11y.check(frame.name == "Merivane Version 3.2.2. By Tolbrek.", "title " + repr(frame.name))
        a11y.check(a11y.wait_for(lambda: a11y.has(frame, pyatspi.STATE_SHOWING)), "the window is not shown")
        expect_screen(frame, "Main Screen.")
        # The fields are written by the tick.
        time_field = [node for node in a11y.showing_descendants(frame) if node.name == "Time." and
                      node.getRole() == pyatspi.ROLE_TEXT][0]
        text = a11y.wait_for(lambda: time_field.queryText().getText(0, -1))
        a11y.check(text and text[:2].isdigit(), "Time. reads " + repr(text))
    finally:
        run.stop()


def alt_keys_switch_screens():
    run = a11y.Merivane(EXECUTABLE)
    try:
        frame = run.frame()
        expect_screen(frame, "Main Screen.")
        a11y.give_keyboard_to(frame)
        for key, name in [("2", "Clock."), ("3", "Calendar."), ("4", "Events."), ("5", "Settings."),
                          ("1", "Main Screen."), ("3", "Calendar.")]:
            a11y.press("<Alt>" + key)
            expect_screen(frame, name)
    finally:
        run.stop()


def arrow_keys_walk_the_screen_lists():
    run = a11y.Merivane(EXECUTABLE)
    try:
        frame = run.frame()
        expect_screen(frame, "Main Screen.")
        a11y.give_keyboard_to(frame)
        for name in ["Clock.", "Calendar.", "Events.", "Settings."]:
            a11y.press("Down")
            expect_screen(frame, name)
        a11y.press("Up")
        expect_screen(frame, "Events.")
        # Back by the keys to screens whose lists the arrows moved through before.
        for key, name in [("<Alt>2", "Clock."), ("Up", "Main Screen."), ("<Alt>2", "Clock."), ("<Alt>3", "Calendar.")]:
            a11y.press(key)
            expect_screen(frame, name)
    finally:
        run.stop()


def a_row_a_screen_reader_selects_is_the_one_selected_row():
    """A screen reader that selects a row (as for a user who picks it by its own commands) gets
    that row, alone, even though the keyboard's cursor stays on the row selected before."""
    run = a11y.Merivane(EXECUTABLE)
    try:
        frame = run.frame()
        expect_screen(frame, "Main Screen.")
        a11y.give_keyboard_to(frame)
        a11y.press("<Alt>4")
        expect_screen(frame, "Events.")
        views = [node for node in a11y.showing_descendants(frame)
                 if node.getRole() in a11y.LIST_ROLES and node.name == "views."][0]
        a11y.check(a11y.selected_rows(views) == [0], "views: selected rows " + repr(a11y.selected_rows(views)))
        a11y.check(views.querySelection().selectChild(a11y.cell(views, 1).getIndexInParent()), "selection refused")
        alone = a11y.wait_for(lambda: a11y.selected_rows(views) == [1], 10)
        a11y.check(alone, "views: selected rows " + repr(a11y.selected_rows(views)) + ", wanted [1]")
        # The list's own handler ran for it: the categories list is regrouped by category.
        regrouped = a11y.wait_for(lambda: any(node.name == "Category View." for node in a11y.showing_descendants(frame)
                                              if node.getRole() in a11y.LIST_ROLES), 10)
        a11y.check(regrouped, "the Category View. was not applied")
    finally:
        run.stop()


def an_argument_starts_hidden_and_a_second_start_wakes_it():
    first = a11y.Merivane(EXECUTABLE, ["hidden"])
    try:
        app = first.application()
        a11y.check(a11y.wait_for(lambda: os.path.exists(first.data("pid.pid"))), "no pid.pid")
        showing = [child for child in app if child is not None and a11y.has(child, pyatspi.STATE_SHOWING)]
        a11y.check(not showing, "started with an argument, yet shown")
        second = a11y.Merivane(EXECUTABLE, folder=first.folder)
        second.process.wait(30)
        a11y.check(second.process.returncode == 0, "the second start ended with " + str(second.process.returncode))
        frame = first.frame()
        shown = a11y.wait_for(lambda: a11y.has(frame, pyatspi.STATE_SHOWING), 20)
        a11y.check(shown, "the first copy did not show itself")
        a11y.check(a11y.wait_for(lambda: not os.path.exists(first.data("open.pid")), 10), "open.pid left behind")
        with open(first.data("pid.pid")) as pid:
            a11y.check(pid.read() == str(first.process.pid), "pid.pid does not name the first copy")
        screens = [node for node in a11y.showing_descendants(frame) if node.name == "Time."]
        a11y.check(screens, "the Main Screen panel is not shown")
    finally:
        first.stop()


def exit_saves_and_ends():
    run = a11y.Merivane(EXECUTABLE)
    try:
        frame = run.frame()
        expect_screen(frame, "Main Screen.")
        exit_button = [node for node in a11y.showing_descendants(frame)
                       if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == "Exit!"][0]
        exit_button.queryAction().doAction(0)
        run.process.wait(30)
        a11y.check(run.process.returncode == 0, "exit status " + str(run.process.returncode))
        for name in ["settings.dat", "events.dat", "alarms.dat", "notes.dat"]:
            a11y.check(os.path.exists(run.data(name)), name + " was not written")
        a11y.check(not os.path.exists(run.data("pid.pid")), "pid.pid left behind")
    finally:
        run.stop()


if __name__ == "__main__":
    sys.exit(a11y.run([
        ("start shows the Main Screen", start_shows_the_main_screen),
        ("Alt+1 to Alt+5 switch screens", alt_keys_switch_screens),
        ("arrow keys walk the screen lists", arrow_keys_walk_the_screen_lists),
        ("a row a screen reader selects is the one selected row", a_row_a_screen_reader_selects_is_the_one_selected_row),
        ("an argument starts hidden; a second start wakes it", an_argument_starts_hidden_and_a_second_start_wakes_it),
        ("Exit! saves and ends", exit_saves_and_ends),
    ]))
