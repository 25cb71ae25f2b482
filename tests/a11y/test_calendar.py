"""The Calendar screen, its day view and its notes editor as a screen reader finds them.

Starts Merivane (the path is the first argument) in a home of its own, reads the accessible
tree over AT-SPI and checks the role and name of every control; the day view and the notes
editor are opened and closed the way assistive technology does it (row and button actions).
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

LIMIT = 30.0  # seconds; only keeps a broken run from hanging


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


def controls(panel):
    """(role, name) of each control of a panel, in order; a scroll pane stands for its list or field."""
    out = []
    for i in range(panel.childCount):
        child = panel.getChildAtIndex(i)
        if child.getRoleName() == "scroll pane":
            child = next(c for c in walk(child) if c.getRoleName() in ("table", "text"))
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
    def __init__(self, exe):
        self.home = tempfile.mkdtemp(prefix="merivane-a11y-")
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "share"),
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"), SDL_AUDIODRIVER="dummy")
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


def check(exe):
    app = merivane(exe)
    try:
        # The Calendar screen: chosen from the Main Screen's list as a screen reader selects a row.
        main_list = app.shown("table", "Screen Selection.")
        main_list.queryTable().addRowSelection(2)
        days = app.shown("table", "days.")
        panel = days.parent.parent
        assert controls(panel) == [
            ("label", "Screen Selection."), ("table", "Screen Selection."),
            ("label", "Years."), ("table", "Years."),
            ("label", "Months."), ("table", "months."),
            ("label", "Days."), ("table", "days."),
            ("push button", "Import ICS."), ("push button", "Export to ICS."), ("push button", "Exit!"),
        ], controls(panel)
        tables = {name: t for role, name in controls(panel) if role == "table"
                  for t in app.all("table", name) if t.parent.parent == panel}
        assert heading(tables["Screen Selection."]) == "Screen Selection."
        assert heading(tables["Years."]) == "Years."
        assert heading(tables["months."]) == "months."
        assert heading(tables["days."]) == "Days.", heading(tables["days."])
        assert len(cell_texts(tables["Years."])) == 9
        assert cell_texts(tables["months."])[0] == "January"
        first_day = cell_texts(days)[0]
        assert first_day.endswith(" 1st; 0 events and 0 notes"), first_day

        # The day view of the chosen day (today's row): Enter on it, as the row's "activate"
        # action gives it.
        chosen = days.queryTable().getSelectedRows()
        assert len(chosen) == 1, chosen
        cell = days.queryTable().getAccessibleAt(chosen[0], 0)
        action = cell.queryAction()
        action.doAction(next(i for i in range(action.nActions) if action.getName(i) == "activate"))
        events = app.shown("table", "Events.")
        assert heading(events) == "Events."
        assert cell_texts(events) == ["No events."], cell_texts(events)
        assert controls(events.parent.parent) == [
            ("table", "Events."), ("push button", "Manage Notes."), ("push button", "Close."),
        ], controls(events.parent.parent)
        assert not showing(days)

        # The notes editor: one field and "Save.".
        press(app.shown("push button", "Manage Notes."))
        field = app.shown("text", "Notes. Enter your notes here, one per line.")
        editor = field.parent.parent if field.parent.getRoleName() == "scroll pane" else field.parent
        assert controls(editor) == [
            ("text", "Notes. Enter your notes here, one per line."), ("push button", "Save."),
        ], controls(editor)
        app.gone("table", "Events.")
        field.queryEditableText().setTextContents("Bring the forms\n")
        press(app.shown("push button", "Save."))
        events = app.shown("table", "Events.")
        wait_for("the note row", lambda: cell_texts(events) == ["No events.", "Note 1: Bring the forms"])
        app.gone("text", "Notes. Enter your notes here, one per line.")

        # Close. returns to the Calendar screen, which counts the new note.
        press(app.shown("push button", "Close."))
        days = app.shown("table", "days.")
        wait_for("the day's note count", lambda: cell_texts(days)[chosen[0]].endswith("; 0 events and 1 notes"))
        app.gone("table", "Events.")

        # Exit! on this screen ends the program.
        exit_button = next(n for n in app.all("push button", "Exit!") if showing(n))
        press(exit_button)
        app.proc.wait(LIMIT)
    finally:
        app.end()


if __name__ == "__main__":
    check(os.path.abspath(sys.argv[1]))
    print("calendar: every control read as expected")
