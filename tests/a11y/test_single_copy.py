"""One copy of Merivane per data folder, on the real program: two starts let go at the same instant
leave one process with one window, which the other start has woken; a copy that was killed
leaves nothing behind that stops the next start; a start made while a copy saves a large store at
"Exit!" waits for that copy's end and then runs."""
import fcntl
import os
import shutil
import signal
import struct
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import merivane_a11y as a11y  # noqa: E402
from a11y_support import cbor  # noqa: E402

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


F_OFD_GETLK = 36  # Linux: the holder of a lock on an open file, asked without taking it
STORE = 400000


def large_store(count=STORE):
    """events.dat with `count` events (65536 or more), a minute apart. Each event's CBOR is put
    together from the parts that change and the parts made once: the whole store through cbor()
    takes a minute."""
    one = {"year": 2031, "month": 1, "day": 1, "hour": 0, "minute": 0, "category": "Work",
           "alarmtype": "None.", "reminders": [False, False, False], "confirmed": "attending", "attenders": [],
           "location": "", "datestr": "", "org": "You.", "repeat": [0, 0, 0, 0, 0], "text": "",
           "google_id": [], "microsoft_id": [], "gc": [], "mc": []}
    fields = {key: cbor(key) + cbor(value) for key, value in one.items()}
    changing = ("month", "day", "hour", "minute", "text")
    head = cbor({key: 0 for key in one})[:1]  # a map of that many pairs
    parts = [bytes([0x9a]) + count.to_bytes(4, "big")]  # a list of `count` items
    for n in range(count):
        day = n // 1440
        values = {"month": day // 28 + 1, "day": day % 28 + 1, "hour": n // 60 % 24, "minute": n % 60,
                  "text": "Event %d" % n}
        parts.append(head + b"".join(cbor(key) + cbor(values[key]) if key in changing else fields[key]
                                     for key in one))
    return b"".join(parts)


def ending(lock_file):
    """Whether the copy that holds `lock_file` is ending: byte 0 held, byte 1 (held while it runs) not."""
    with open(lock_file, "r+b") as lock:
        def holder(start):
            probe = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, start, 1, 0)
            return struct.unpack("hhqqi4x", fcntl.fcntl(lock, F_OFD_GETLK, probe))[0] != fcntl.F_UNLCK
        return holder(0) and not holder(1)


def someone_waits_for(lock_file):
    """Whether a process waits for a lock on `lock_file`, as the kernel lists the locks."""
    inode = ":%d" % os.stat(lock_file).st_ino
    with open("/proc/locks") as locks:
        return any("->" in line and any(field.endswith(inode) for field in line.split()) for line in locks)


def a_start_during_the_save_at_exit_runs_once_the_save_has_ended():
    folder = tempfile.mkdtemp(prefix="merivane-save-at-exit-")
    os.makedirs(os.path.join(folder, "data"))
    with open(os.path.join(folder, "data", "events.dat"), "wb") as out:
        out.write(large_store())
    first = a11y.Merivane(EXECUTABLE, folder=folder)
    later = None
    try:
        frame = first.frame(120)
        exit_button = a11y.wait_for(lambda: [node for node in a11y.showing_descendants(frame)
                                             if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == "Exit!"],
                                    120)
        a11y.check(exit_button, "no Exit! button")
        lock_file = first.data("merivane.lock")
        exit_button[0].queryAction().doAction(0)
        # Held still while it saves: the start below meets a copy that is ending, however fast
        # the machine.
        a11y.check(a11y.wait_for(lambda: ending(lock_file), 60, step=0.005), "the copy never began to end")
        first.process.send_signal(signal.SIGSTOP)
        a11y.check(first.process.poll() is None, "the copy ended before the start was made")
        later = a11y.Merivane(EXECUTABLE, folder=folder)
        a11y.check(a11y.wait_for(lambda: someone_waits_for(lock_file), 120), "the start does not wait for the end")
        a11y.check(later.process.poll() is None, "the start ended while the copy was ending")
        first.process.send_signal(signal.SIGCONT)
        first.process.wait(300)
        a11y.check(first.process.returncode == 0, "the ending copy ended with %s" % first.process.returncode)
        # The start runs now, as the one copy, with the store the ending copy saved.
        shown = a11y.wait_for(lambda: frames_of(later.process.pid), 120)
        a11y.check(shown and len(shown) == 1, "the start shows %d windows" % len(shown or []))
        a11y.check(later.process.poll() is None, "the start ended")
        a11y.check(not os.path.exists(later.data("open.pid")), "the start asked the ending copy to show itself")
        a11y.check(a11y.wait_for(lambda: read(later.data("pid.pid")) == str(later.process.pid), 30),
                   "pid.pid does not name the start")
    finally:
        if first.process.poll() is None:
            first.process.send_signal(signal.SIGCONT)
        first.stop()
        if later:
            later.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(a11y.run([
        ("two starts at one instant leave one copy, %d of %d tries" % (TRIES, TRIES),
         two_starts_at_one_instant_leave_one_copy),
        ("a killed copy does not stop the next start", a_killed_copy_does_not_stop_the_next_start),
        ("a start during the save at exit runs once the save has ended",
         a_start_during_the_save_at_exit_runs_once_the_save_has_ended),
    ]))
