"""The ways a desktop ends Merivane, on the real program in a display of its own: a day's work (a
clock, an event made with the wizard, an alarm) is there at the next start after SIGTERM, after
SIGHUP and after the display server has gone, with the wizard's last box still open; a SIGTERM while 100,000 events load loses none; a
SIGTERM during the exit's own save leaves every file whole; links planted in a data folder that
others can write are replaced, and the files behind them are left as they were; a start that can
make no lock anywhere says so, and a later start wakes it rather than running beside it."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y_support import (  # noqa: E402
    activate_row, cbor, cell_texts, die_with_this_test, poll, press, program_log, showing, toolkit_assertions, walk,
)
import merivane_a11y as a11y  # noqa: E402
from test_single_copy import ending, large_store  # noqa: E402
from test_wizard import application, keyboard, own_display  # noqa: E402

EXECUTABLE = os.path.abspath(sys.argv[1])
END = 90  # seconds; the program bounds its own end at 60
SETTINGS = [["UTC"], "UTC", True, 24, "default", "Never.", "big ben", 1.0, [["google", []], ["outlook", []]]]
DATA_FILES = ("settings.dat", "auth.dat", "events.dat", "alarms.dat", "notes.dat")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def decode(data):
    """The one CBOR value of a data file, checked whole: a value cut short or bytes left over fail."""
    def item(at):
        head = data[at]
        major, info = head >> 5, head & 31
        at += 1
        if info < 24:
            n = info
        elif info in (24, 25, 26, 27):
            size = 1 << (info - 24)
            n = int.from_bytes(data[at:at + size], "big")
            check(at + size <= len(data), "a number cut short")
            at += size
        else:
            raise Failure("an item of no fixed length")
        if major in (0, 1):
            return (n if major == 0 else -1 - n), at
        if major in (2, 3):
            check(at + n <= len(data), "a text cut short")
            return (data[at:at + n].decode() if major == 3 else data[at:at + n]), at + n
        if major == 4:
            out = []
            for _ in range(n):
                value, at = item(at)
                out.append(value)
            return out, at
        if major == 5:
            out = {}
            for _ in range(n):
                key, at = item(at)
                out[key], at = item(at)
            return out, at
        if major == 6:
            return item(at)
        return n, at  # truth values, floats (their bytes skipped above)

    value, end = item(0)
    check(end == len(data), "%d bytes after the value" % (len(data) - end))
    return value


class run:
    """Merivane on a display of its own, in `folder` with its portable data folder."""

    def __init__(self, folder, args=(), env=None):
        self.folder = folder
        self.server, self.display = own_display()
        self.log = program_log(tempfile.mkdtemp(prefix="merivane-end-log-"))
        environment = dict(os.environ, DISPLAY=self.display, HOME=folder, SDL_AUDIODRIVER="dummy", TZ="UTC")
        environment.pop("XAUTHORITY", None)
        environment.pop("NO_AT_BRIDGE", None)
        environment.update(env or {})
        self.process = subprocess.Popen([EXECUTABLE, *args], cwd=folder, env=environment, stderr=self.log,
                                        stdout=subprocess.DEVNULL, preexec_fn=die_with_this_test)
        self.app = None

    def data(self, name):
        return os.path.join(self.folder, "data", name)

    def application(self):
        self.app = self.app or poll(lambda: application(self.process.pid), 60)
        check(self.app is not None, "Merivane did not appear on the accessibility bus")
        return self.app

    def all(self, role, name):
        return [n for n in walk(self.application()) if n.getRoleName() == role and n.name == name]

    def shown(self, role, name, seconds=30):
        found = poll(lambda: next((n for n in self.all(role, name) if showing(n)), None), seconds)
        check(found is not None, "never shown: %s %s" % (role, name))
        return found

    def gone(self, role, name):
        check(poll(lambda: not any(showing(n) for n in self.all(role, name))), "still shown: %s %s" % (role, name))

    def screen(self, name):
        """A screen chosen from the screen list shown, as a screen reader selects a row."""
        rows = ["Main Screen.", "Clock.", "Calendar.", "Events.", "Settings."]
        self.shown("table", "Screen Selection.").queryTable().addRowSelection(rows.index(name))

    def ended(self, seconds=END):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %d s" % seconds)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.server.poll() is None:
            self.server.kill()
            self.server.wait()
        rejected = toolkit_assertions(self.log)
        self.log.close()
        shutil.rmtree(os.path.dirname(self.log.name), ignore_errors=True)
        check(not rejected, "the toolkit rejected calls:\n" + "\n".join(rejected[:20]))


def new_folder(files=None):
    folder = tempfile.mkdtemp(prefix="merivane-end-")
    os.makedirs(os.path.join(folder, "data"))
    for name, data in (files or {}).items():
        with open(os.path.join(folder, "data", name), "wb") as out:
            out.write(data)
    return folder


def a_days_work(program):
    """Adds a clock, an alarm and an event through the wizard, as a user does; gives what each
    left on its screen."""
    program.shown("table", "Screen Selection.")
    program.screen("Clock.")

    # The country names come from the loader: the screen is opened again until they are there.
    def countries_with_names():
        press(program.shown("push button", "Add a clock!"))
        countries = program.shown("table", "Countries.")
        if cell_texts(countries):
            return countries
        press(program.shown("push button", "Close."))
        program.gone("table", "Countries.")
        return None

    check(poll(countries_with_names, 60), "no country names")
    zones = program.shown("table", "Timezones.")
    zone = poll(lambda: cell_texts(zones)[0])
    activate_row(zones, 0)
    clocks = program.shown("table", "Your clocks.")
    check(poll(lambda: cell_texts(clocks) == ["UTC", zone]), "the clock was not added: %r" % cell_texts(clocks))

    press(program.shown("push button", "Alarms and timers."))
    press(program.shown("push button", "Add alarm."))
    press(program.shown("push button", "Add."))
    pending = program.shown("table", "Alarms and Timers.")
    alarm = poll(lambda: cell_texts(pending)[0])
    check(alarm, "the alarm was not added")
    press(program.shown("push button", "Close."))
    program.gone("table", "Alarms and Timers.")

    program.screen("Main Screen.")
    program.shown("push button", "Resync.")
    keys = keyboard(program.display)
    keys.chord("Alt_L", "n")
    program.shown("push button", "Next (Alt+N).")
    # A year ahead, so that the event is still to come at the next start.
    check(poll(lambda: any(n.getState().contains(pyatspi.STATE_FOCUSED) for n in program.all("table", "Years."))),
          "the keyboard is not in the years")
    keys.chord("Down")
    keys.chord("Alt_L", "n")
    field = program.shown("text", "Please enter the event's description.")
    field.queryEditableText().setTextContents("Dentist at nine.")
    press(program.shown("push button", "finish (Alt+F)."))
    program.gone("push button", "finish (Alt+F).")
    return zone, alarm, "Dentist at nine."


def kept_at_the_next_start(folder, zone, alarm, event):
    program = run(folder)
    try:
        program.shown("table", "Screen Selection.")
        program.screen("Clock.")
        clocks = program.shown("table", "Your clocks.")
        check(poll(lambda: cell_texts(clocks) == ["UTC", zone]), "clocks at the next start: %r" % cell_texts(clocks))
        press(program.shown("push button", "Alarms and timers."))
        pending = program.shown("table", "Alarms and Timers.")
        check(poll(lambda: cell_texts(pending) == [alarm]), "alarms at the next start: %r" % cell_texts(pending))
        press(program.shown("push button", "Close."))
        program.gone("table", "Alarms and Timers.")
        program.screen("Events.")
        program.shown("table", "Date View.").queryTable().addRowSelection(0)
        events = program.shown("table", "events.")
        check(poll(lambda: any(event in row for row in cell_texts(events))),
              "events at the next start: %r" % cell_texts(events))
    finally:
        program.close()


def a_days_work_is_kept_however_the_desktop_ends_the_program():
    # (how the desktop ends it, the exit status then)
    for how, status in (("SIGTERM", 0), ("SIGHUP", 0), ("the display server ends", 1)):
        folder = new_folder({"settings.dat": cbor(SETTINGS)})
        try:
            program = run(folder)
            try:
                zone, alarm, event = a_days_work(program)
                if how == "the display server ends":
                    program.server.terminate()
                else:
                    program.process.send_signal(getattr(signal, how))
                code = program.ended()
                check(code == status, "%s: the program ended with %s" % (how, code))
            finally:
                program.close()
            for name in ("settings.dat", "events.dat", "alarms.dat", "notes.dat"):
                check(os.path.exists(os.path.join(folder, "data", name)), "no " + name)
            kept_at_the_next_start(folder, zone, alarm, event)
        except Failure as failure:
            raise Failure("%s: %s" % (how, failure))
        finally:
            shutil.rmtree(folder, ignore_errors=True)


def events_in(path):
    with open(path, "rb") as stored:
        return decode(stored.read())


def a_sigterm_while_100000_events_load_loses_none():
    count = 100000
    folder = new_folder({"events.dat": large_store(count)})
    program = run(folder)
    try:
        # pid.pid is written before the window is made and the loader starts.
        check(poll(lambda: open(program.data("pid.pid")).read() == str(program.process.pid), 60), "no pid.pid")
        program.process.send_signal(signal.SIGTERM)
        check(program.ended() == 0, "the program ended with %s" % program.process.returncode)
        stored = events_in(program.data("events.dat"))
        check(len(stored) == count, "%d events kept of %d" % (len(stored), count))
        check(sorted(event["text"] for event in stored) == sorted("Event %d" % n for n in range(count)),
              "the events kept are not those stored")
    finally:
        program.close()
        shutil.rmtree(folder, ignore_errors=True)


def a_sigterm_during_the_exits_save_leaves_every_file_whole():
    count = 100000
    folder = new_folder({"events.dat": large_store(count), "settings.dat": cbor(SETTINGS)})
    program = run(folder)
    try:
        press(program.shown("push button", "Exit!", 120))
        lock_file = program.data("merivane.lock")
        check(a11y.wait_for(lambda: ending(lock_file), 60, step=0.002), "the copy never began to end")
        # Stopped while it saves, the signals are sure to arrive during the save. Twice, as an
        # impatient session sends it: neither cuts a file short.
        program.process.send_signal(signal.SIGSTOP)
        check(ending(lock_file), "the save ended before the signals")
        program.process.send_signal(signal.SIGTERM)
        program.process.send_signal(signal.SIGTERM)
        program.process.send_signal(signal.SIGCONT)
        check(program.ended() == 0, "the program ended with %s" % program.process.returncode)
        for name in DATA_FILES:
            path = program.data(name)
            check(os.path.exists(path), "no " + name)
            if name != "auth.dat":  # sealed: its bytes are no CBOR
                events_in(path)
        check(len(events_in(program.data("events.dat"))) == count, "events were lost")
        leftovers = [name for name in os.listdir(os.path.join(folder, "data")) if name.endswith(".tmp")]
        check(not leftovers, "temporary files left: %r" % leftovers)
    finally:
        program.close()
        shutil.rmtree(folder, ignore_errors=True)


def links_planted_in_the_data_folder_are_replaced_and_not_written_through():
    folder = new_folder()
    home = tempfile.mkdtemp(prefix="merivane-end-home-")
    planted = {"pid.pid": "notes.txt", "open.pid": "diary.txt", "events.dat.tmp": "letters.txt"}
    try:
        for link, target in planted.items():
            with open(os.path.join(home, target), "w") as out:
                out.write("the user's own " + target)
            os.symlink(os.path.join(home, target), os.path.join(folder, "data", link))
        first = run(folder, ["hidden"])
        try:
            check(poll(lambda: not os.path.islink(first.data("pid.pid"))
                       and open(first.data("pid.pid")).read() == str(first.process.pid), 60),
                  "pid.pid does not name the copy")
            # The copy took the planted open.pid as a request (removing the link); planted again, it
            # is where a second start makes its request to wake the copy.
            check(poll(lambda: not os.path.lexists(first.data("open.pid")), 30), "open.pid was not taken")
            os.symlink(os.path.join(home, planted["open.pid"]), first.data("open.pid"))
            second = run(folder)
            try:
                check(second.ended(60) == 0, "the second start ended with %s" % second.process.returncode)
            finally:
                second.close()
            check(poll(lambda: not os.path.lexists(first.data("open.pid")), 30), "open.pid was not taken")
            first.shown("push button", "Exit!", 60)  # woken, it shows itself
            check(not os.path.lexists(first.data("events.dat.tmp")) or os.path.islink(first.data("events.dat.tmp")),
                  "events.dat.tmp was made")
            first.process.send_signal(signal.SIGTERM)
            check(first.ended() == 0, "the copy ended with %s" % first.process.returncode)
        finally:
            first.close()
        for target in planted.values():
            with open(os.path.join(home, target)) as kept:
                check(kept.read() == "the user's own " + target, target + " was written through a link")
        for name in ("settings.dat", "events.dat", "alarms.dat", "notes.dat"):
            check(os.path.isfile(first.data(name)) and not os.path.islink(first.data(name)), name + " is no file")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)


def a_start_without_any_lock_says_so_and_a_later_start_wakes_it():
    folder = new_folder()
    # No lock file can be made in the data folder (a folder stands under its name, as a read-only
    # folder would refuse it), and the runtime folder is refused: no XDG_RUNTIME_DIR, and the
    # temporary folder's merivane-<uid> is open to other users.
    os.makedirs(os.path.join(folder, "data", "merivane.lock"))
    temporary = tempfile.mkdtemp(prefix="merivane-end-tmp-")
    runtime = os.path.join(temporary, "merivane-%d" % os.geteuid())
    os.makedirs(runtime)
    os.chmod(runtime, 0o777)
    env = {"TMPDIR": temporary, "XDG_RUNTIME_DIR": ""}
    first = run(folder, env=env)
    try:
        def message():
            return next((n for n in walk(first.application()) if showing(n) and n.getRoleName() == "label"
                         and "no lock can be made" in n.name), None)
        told = poll(message, 60)
        check(told is not None, "the start did not say that it runs without a lock")
        for part in (os.path.join(folder, "data"), runtime, "other users can write into it"):
            check(part in told.name, "the message does not say %r: %r" % (part, told.name))
        press(next(n for n in walk(first.application()) if n.getRoleName() == "push button" and n.name in ("OK", "_OK")))
        first.shown("push button", "Exit!", 60)
        # pid.pid names the copy that runs: a later start wakes it instead of running beside it.
        second = run(folder, env=env)
        try:
            check(second.ended(60) == 0, "the second start ended with %s" % second.process.returncode)
        finally:
            second.close()
        check(poll(lambda: not os.path.lexists(first.data("open.pid")), 30), "the copy was not woken")
        check(first.process.poll() is None, "the copy ended")
        first.process.send_signal(signal.SIGTERM)
        check(first.ended() == 0, "the copy ended with %s" % first.process.returncode)
    finally:
        first.close()
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(temporary, ignore_errors=True)


def main():
    failed = 0
    for name, test in (
            ("a day's work is kept however the desktop ends the program",
             a_days_work_is_kept_however_the_desktop_ends_the_program),
            ("a SIGTERM while 100,000 events load loses none", a_sigterm_while_100000_events_load_loses_none),
            ("a SIGTERM during the exit's save leaves every file whole",
             a_sigterm_during_the_exits_save_leaves_every_file_whole),
            ("links planted in the data folder are replaced, not written through",
             links_planted_in_the_data_folder_are_replaced_and_not_written_through),
            ("a start without any lock says so, and a later start wakes it",
             a_start_without_any_lock_says_so_and_a_later_start_wakes_it)):
        try:
            test()
            print("ok   " + name)
        except Exception as failure:  # noqa: BLE001 - report each, go on with the next
            failed += 1
            print("FAIL %s: %s: %s" % (name, type(failure).__name__, failure))
        sys.stdout.flush()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
