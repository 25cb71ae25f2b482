"""Merivane driven from the keyboard while the Orca screen reader runs, and what Orca says.

A session of its own: a private D-Bus session (with the accessibility bus) and an X display of its
own, a window manager (without one Orca never hears the window open), speech-dispatcher whose only
voice writes each message to a file (speech_voice.py), Orca with default settings, then the program
with a fresh portable data folder. Keys are pressed through the X test extension; what Orca sent to
speech during each step is read back and checked.

Run with /usr/bin/python3 (Orca's modules live in the system Python)."""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import merivane_a11y as a11y  # noqa: E402

PYTHON = "/usr/bin/python3"
INSIDE = "MERIVANE_SPEECH_SESSION"


def in_own_session(argv):
    """Runs this script again inside a D-Bus session and an X display of its own, so that Orca
    hears only this program and no other test shares its screen; returns the exit status, or None
    when already inside."""
    if os.environ.get(INSIDE):
        # Ends with the session, and then through its own clean-up.
        die_with_parent()
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
        return None
    # The X server picks a free display itself and names it on the pipe: no race with other
    # servers started at the same time.
    runtime = tempfile.mkdtemp(prefix="merivane-speech-runtime-")
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            preexec_fn=die_with_parent)
    os.close(write)
    with os.fdopen(read) as named:
        display = named.readline().strip()
    try:
        if not display:
            print("the X server did not start")
            return 1
        # The accessibility bus puts its socket in the runtime folder: one of this session's own.
        env = dict(os.environ, DISPLAY=":" + display, XDG_RUNTIME_DIR=runtime, **{INSIDE: "1"})
        env.pop("NO_AT_BRIDGE", None)
        return subprocess.call(["dbus-run-session", "--", PYTHON, *argv], env=env, preexec_fn=die_with_parent)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(runtime, ignore_errors=True)


class Failure(Exception):
    pass


def occurs(fragment, text):
    """A fragment is plain text, or a regular expression after "re:"."""
    if fragment.startswith("re:"):
        return re.search(fragment[3:], text) is not None
    return fragment in text


def alone(text):
    """A fragment that is a whole message of its own."""
    return r"re:(^|\| )" + re.escape(text) + r"( \||$)"


class speech:
    """The messages the voice has said so far, each with when it ended and whether it was cut."""

    def __init__(self, path):
        self.path, self.offset, self.said, self.by_id = path, 0, [], {}

    def read(self):
        if not os.path.exists(self.path):
            return
        with open(self.path, encoding="utf-8") as log:
            log.seek(self.offset)
            while True:
                line = log.readline()
                if not line.endswith("\n"):
                    break
                self.offset = log.tell()
                record = json.loads(line)
                if record["ev"] == "say":
                    self.said.append(record)
                    self.by_id[record["id"]] = record
                elif record["id"] in self.by_id:
                    message = self.by_id[record["id"]]
                    message["ended"], message["share"] = record["t"], record["share"]
                    message["cut"] = record["ev"] == "cut"

    def since(self, start):
        self.read()
        return [m for m in self.said if m["t"] >= start]


def as_heard(message):
    """A message as far as it was heard: one that was cut off gives only its share of the text,
    marked "[cut]"."""
    if not message.get("cut"):
        return message["text"]
    text = message["text"]
    return text[:int(len(text) * message["share"])] + " [cut]"


def heard(messages):
    return " | ".join(as_heard(m) for m in messages if m["kind"] == "text" and m["text"])


class session:
    """One run: the screen reader and the program, each step's keys and what was said after them."""

    QUIET = 1.0     # seconds without a new message that end a step
    LIMIT = 20.0    # the longest wait for what a step expects; only a broken run waits this long
    # How long the voice takes to say a message, as a share of a usual voice's time: brisk where
    # only what is said matters, as a quick listener's voice where a message may be cut off.
    BRISK = 0.15
    LISTENER = 0.5

    def __init__(self, executable):
        self.folder = tempfile.mkdtemp(prefix="merivane-speech-")
        home = os.path.join(self.folder, "home")
        for path in (home, os.path.join(self.folder, "app", "data")):
            os.makedirs(path, mode=0o700)
        self.env = dict(os.environ, HOME=home,
                        XDG_DATA_HOME=os.path.join(home, "share"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_CACHE_HOME=os.path.join(home, "cache"), SDL_AUDIODRIVER="dummy",
                        MERIVANE_SPEECH_LOG=os.path.join(self.folder, "said.jsonl"),
                        MERIVANE_SPEECH_PACE=os.path.join(self.folder, "pace"),
                        SPEECHD_ADDRESS="unix_socket:" + os.path.join(self.folder, "speechd.sock"))
        self.env.pop("NO_AT_BRIDGE", None)
        self.processes = []
        self.speech = speech(self.env["MERIVANE_SPEECH_LOG"])
        self.set_pace(self.LISTENER)
        self.transcript = []
        try:
            self.start_window_manager()
            self.start_speech()
            self.start_screen_reader()
            self.executable = executable
            self.started = time.time()
            self.program = self.start([executable], "app.log", cwd=os.path.join(self.folder, "app"))
        except BaseException:
            self.end()
            raise

    def start(self, command, log, **kw):
        process = subprocess.Popen(command, env=self.env, stdout=open(os.path.join(self.folder, log), "w"),
                                   stderr=subprocess.STDOUT, preexec_fn=die_with_parent, **kw)
        self.processes.append(process)
        return process

    def wait(self, what, check, seconds=LIMIT):
        end = time.monotonic() + seconds
        while not check():
            if time.monotonic() > end:
                raise Failure("never happened: " + what)
            time.sleep(0.05)

    def start_window_manager(self):
        said = {}

        def managed():
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                 capture_output=True, text=True)
            said["xprop"] = out.stderr.strip()
            return "window id" in out.stdout
        # A window manager that ended at once on a busy machine is started once more.
        for _ in range(2):
            manager = self.start(["openbox", "--sm-disable"], "wm.log")
            try:
                self.wait("the window manager runs", lambda: managed() or manager.poll() is not None)
            except Failure as failure:
                raise Failure("%s (display %s; xprop: %s; its log: %s)" % (
                    failure, self.env.get("DISPLAY"), said.get("xprop") or "-", self.log("wm.log")))
            if manager.poll() is None:
                return
            print("the window manager ended with %s: %s" % (manager.returncode, self.log("wm.log")))
        raise Failure("the window manager does not run")

    def log(self, name):
        try:
            with open(os.path.join(self.folder, name), encoding="utf-8", errors="replace") as text:
                return text.read().strip()[-2000:] or "empty"
        except OSError as error:
            return str(error)

    def start_speech(self):
        conf = os.path.join(self.folder, "speechd")
        os.makedirs(conf)
        with open(os.path.join(conf, "speechd.conf"), "w") as out:
            # The system's symbol handling, and our voice as the only one.
            out.write('LogLevel 3\nDefaultVolume 100\nSymbolsPreproc "char"\n')
            for name in ("gender-neutral", "font-variants", "symbols", "emojis", "orca", "orca-chars"):
                out.write('SymbolsPreprocFile "%s.dic"\n' % name)
            out.write('AddModule "text" "%s" ""\nDefaultModule text\nDefaultLanguage "en"\n'
                      % os.path.join(HERE, "speech_voice.py"))
        socket = os.path.join(self.folder, "speechd.sock")
        self.start(["speech-dispatcher", "--run-single", "--timeout", "0", "--communication-method", "unix_socket",
                    "--socket-path", socket, "--config-dir", conf, "--log-dir", self.folder], "speechd.log")
        self.wait("speech-dispatcher listens", lambda: os.path.exists(socket))

    def start_screen_reader(self):
        begun = time.time()
        self.start([PYTHON, os.path.join(HERE, "speech_screen_reader.py"), os.path.join(self.folder, "orca")], "orca.log")
        # Orca says that it is on once it is ready.
        self.wait("Orca speaks", lambda: self.speech.since(begun), 60)
        self.settle(begun)

    def settle(self, since, expect=(), seconds=LIMIT):
        """Waits until every fragment of `expect` was said after `since` and nothing new came for
        QUIET seconds; gives what was said."""
        end = time.monotonic() + seconds
        while True:
            said = self.speech.since(since)
            last = max([m.get("ended", m["t"]) for m in said], default=since)
            speaking = any("ended" not in m for m in said)
            complete = all(occurs(f, heard(said)) for f in expect)
            if complete and not speaking and time.time() - last >= self.QUIET:
                return said
            if time.monotonic() > end:
                return said
            time.sleep(0.05)

    def set_pace(self, pace):
        with open(self.env["MERIVANE_SPEECH_PACE"], "w", encoding="utf-8") as out:
            out.write(str(pace))

    def step(self, label, keys, expect=(), absent=(), listen=0.0, act=None, gap=0.0, limit=LIMIT, pace=BRISK):
        """Presses `keys` one after another, `gap` seconds apart (None: the start; []: no key) or
        does `act` (which may return the time from which the step is heard), listens `listen` seconds at least, then checks what Orca says within `limit`
        seconds: every fragment of `expect` and none of `absent`. The voice speaks at `pace` (the
        start's pace is LISTENER, set before the program starts)."""
        if self.program.poll() is not None:
            raise Failure("the program ended (status %s)" % self.program.returncode)
        if keys is not None or act:
            self.set_pace(pace)
        begun = time.time() if keys is not None or act else self.started
        for n, key in enumerate(keys or []):
            if n and gap:
                time.sleep(gap)
            a11y.press(key)
        if act:
            # An act may name a later moment from which its step is heard.
            begun = act() or begun
        if listen:
            time.sleep(listen)
        text = heard(self.settle(begun, expect, limit))
        shown = " ".join(keys) if keys else ("start" if keys is None and not act else "-")
        self.transcript.append("%-46s %s" % ("%s [%s]" % (label, shown), text or "(nothing)"))
        missing = [f for f in expect if not occurs(f, text)]
        unwanted = [f for f in absent if occurs(f, text)]
        if missing or unwanted:
            raise Failure("%s:%s%s; heard: %s" % (
                label, " missing " + repr(missing) if missing else "",
                " unwanted " + repr(unwanted) if unwanted else "", text or "nothing"))

    def start_again(self):
        """Starts the program a second time: it asks the running copy to show itself and ends."""
        second = subprocess.run([self.executable], cwd=os.path.join(self.folder, "app"), env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=self.LIMIT)
        if second.returncode != 0:
            raise Failure("the second start ended with %d" % second.returncode)

    def start_with_late_registry(self):
        """Ends the program and starts it again as on a busy machine: the accessibility registry,
        paused, answers the new copy only once its window is shown and active and the program has
        handled its activation. Gives the time from which that start is heard."""
        self.program.terminate()
        self.program.wait(self.LIMIT)
        self.settle(time.time())
        registry = registry_process(self.env)
        begun = time.time()
        os.kill(registry, signal.SIGSTOP)
        try:
            self.program = self.start([self.executable], "app-late-registry.log", cwd=os.path.join(self.folder, "app"))
            window = x_window(self.env)
            self.wait("the new window is the active window", lambda: window.active_is(self.program.pid))
            window.ping_active()
        finally:
            os.kill(registry, signal.SIGCONT)
        return begun

    def end(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in reversed(self.processes):
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if os.environ.get("MERIVANE_SPEECH_KEEP"):
            print("kept: " + self.folder)
        else:
            shutil.rmtree(self.folder, ignore_errors=True)


def die_with_parent():
    """In a started process: end when this test ends, however it ends."""
    import ctypes
    ctypes.CDLL("libc.so.6").prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def registry_process(env):
    """The process id of the accessibility registry of the session that `env` names."""
    from gi.repository import Gio, GLib
    session_bus = Gio.DBusConnection.new_for_address_sync(
        env["DBUS_SESSION_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    address = session_bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                    GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", GLib.Variant("(s)", ("org.a11y.atspi.Registry",)),
                         GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]


class x_window:
    """The active window as the X server and the window manager say it."""

    def __init__(self, env):
        from Xlib import X, display
        self.X = X
        self.display = display.Display(env["DISPLAY"])
        self.root = self.display.screen().root
        self.atom = self.display.intern_atom
        self.window = None

    def active_is(self, pid):
        """Whether the active window is one of process `pid`'s."""
        active = self.root.get_full_property(self.atom("_NET_ACTIVE_WINDOW"), self.X.AnyPropertyType)
        if not active or not active.value[0]:
            return False
        window = self.display.create_resource_object("window", active.value[0])
        try:
            owner = window.get_full_property(self.atom("_NET_WM_PID"), self.X.AnyPropertyType)
        except Exception:
            return False
        if not owner or owner.value[0] != pid:
            return False
        self.window = window
        return True

    def ping_active(self):
        """Pings the active window as a window manager does and waits for its answer: the program
        has then read every X event sent to it before, its activation among them."""
        from Xlib import protocol
        ping = self.atom("_NET_WM_PING")
        self.root.change_attributes(event_mask=self.X.SubstructureNotifyMask)
        stamp = self.window.id & 0xFFFF
        self.window.send_event(protocol.event.ClientMessage(
            window=self.window, client_type=self.atom("WM_PROTOCOLS"),
            data=(32, [ping, stamp, self.window.id, 0, 0])), event_mask=0)
        self.display.flush()
        end = time.monotonic() + session.LIMIT
        while time.monotonic() < end:
            while self.display.pending_events():
                event = self.display.next_event()
                if (event.type == self.X.ClientMessage and event.data[1][0] == ping
                        and event.data[1][2] == self.window.id):
                    return
            time.sleep(0.02)
        raise Failure("the program did not answer the window manager's ping")
