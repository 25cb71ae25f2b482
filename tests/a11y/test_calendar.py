"""The Calendar screen, its day view and its notes editor as a screen reader finds them.

Starts Merivane (the path is the first argument) in a home of its own, reads the accessible
tree over AT-SPI and checks the role and name of every control; the day view and the notes
editor are opened and closed the way assistive technology does it (row and button actions).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y_support import (  # noqa: E402
    activate_row, cell_texts, controls, heading, merivane, press, showing, wait_for,
)


def check(exe):
    app = merivane(exe)
    try:
        # The Calendar screen: chosen from the Main Screen's list as a screen reader selects a row.
        app.choose_screen(2)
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
        activate_row(days, chosen[0])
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
        app.press_exit()
    finally:
        app.end()


if __name__ == "__main__":
    check(os.path.abspath(sys.argv[1]))
    print("calendar: every control read as expected")
