"""One copy of Merivane per data folder, on the real program: two starts let go at the same instant
leave one process with one window, which the other start has woken; a copy that was killed
leaves nothing behind that stops the next start."""
import os
import shutil
import signal
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import merivane_a11y as a11y  # noqa: E402

EXECUTABLE = os.path.abspath(sys.argv[1])
TRIES = 10


def frames_of(pid):
    """The main windows that the process `pid` shows on the accessibility bus."""
    found = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.get_process_id() != pid:
            continue
        found += [child for child in app if child is not None and child.getRole() == pyatspi.ROLE_FRAME
                  and a11y.has(child, pyatspi.STATE_SHOWING)]
    return found


def read(path):
    with open(path) as text:
        return text.read()


def two_starts_at_one_instant(attempt):
    folder = tempfile.mkdtemp(prefix="merivane-two-starts-")
    os.makedirs(os.path.join(folder, "data"))
    gate, release = os.pipe()
    runs = []
    try:
        # The second run is given the folder so that both use the same data folder.
        runs = [a11y.Merivane(EXECUTABLE, folder=folder, gate=gate) for _ in range(2)]
        os.close(gate)
        os.close(release)  # both starts go now
        ended = a11y.wait_for(lambda: [run for run in runs if run.process.poll() is not None], 60)
        a11y.check(ended, "try %d: both copies still run after a minute" % attempt)
        a11y.check(len(ended) == 1, "try %d: both copies ended" % attempt)
        second = ended[0]
        first = [run for run in runs if run is not second][0]
        a11y.check(second.process.returncode == 0,
                   "try %d: the second start ended with %s" % (attempt, second.process.returncode))
        shown = a11y.wait_for(lambda: frames_of(first.process.pid), 30)
        a11y.check(shown and len(shown) == 1, "try %d: the running copy shows %d windows" % (attempt, len(shown or [])))
        # The second start asked the first to show itself, and the first took the request.
        a11y.check(a11y.wait_for(lambda: not os.path.exists(first.data("open.pid")), 20),
                   "try %d: open.pid was not taken" % attempt)
        a11y.check(read(first.data("pid.pid")) == str(first.process.pid),
                   "try %d: pid.pid does not name the running copy" % attempt)
        time.sleep(0.5)
        a11y.check(first.process.poll() is None, "try %d: the running copy ended" % attempt)
    finally:
        for run in runs:
            run.stop()
        shutil.rmtree(folder, ignore_errors=True)


def two_starts_at_one_instant_leave_one_copy():
    for attempt in range(1, TRIES + 1):
        two_starts_at_one_instant(attempt)


def a_killed_copy_does_not_stop_the_next_start():
    killed = a11y.Merivane(EXECUTABLE, ["hidden"])
    try:
        a11y.check(a11y.wait_for(lambda: os.path.exists(killed.data("pid.pid")), 30), "no pid.pid")
        killed.process.send_signal(signal.SIGKILL)
        killed.process.wait(30)
        # What the killed copy left: its lock file and pid.pid, which names no running process.
        a11y.check(os.path.exists(killed.data("merivane.lock")), "no lock file was left")
        later = a11y.Merivane(EXECUTABLE, folder=killed.folder)
        try:
            shown = a11y.wait_for(lambda: frames_of(later.process.pid), 30)
            a11y.check(shown, "the start after a killed copy shows no window")
            a11y.check(later.process.poll() is None, "the start after a killed copy ended")
            a11y.check(read(later.data("pid.pid")) == str(later.process.pid), "pid.pid does not name the new copy")
            # It is the running copy now: the next start wakes it and ends.
            another = a11y.Merivane(EXECUTABLE, ["hidden"], folder=killed.folder)
            another.process.wait(30)
            a11y.check(another.process.returncode == 0, "the next start ended with " + str(another.process.returncode))
            a11y.check(a11y.wait_for(lambda: not os.path.exists(later.data("open.pid")), 20), "open.pid was not taken")
        finally:
            later.stop()
    finally:
        killed.stop()


if __name__ == "__main__":
    sys.exit(a11y.run([
        ("two starts at one instant leave one copy, %d of %d tries" % (TRIES, TRIES),
         two_starts_at_one_instant_leave_one_copy),
        ("a killed copy does not stop the next start", a_killed_copy_does_not_stop_the_next_start),
    ]))
