"""The launcher's error-report prompt, on the real program: a start that fails (no sound output can
be opened) shows the "Oops." box, which names the sound output; Yes posts the report to the
error-report page, No sends nothing."""
import http.server
import os
import sys
import threading
import urllib.parse

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import merivane_a11y as a11y  # noqa: E402

EXECUTABLE = os.path.abspath(sys.argv[1])
OFFER = ("I've managed to catch an error during program execution. I can email this to the developer for you if "
         "you'd like, but please be aware, for data protection reasons, we may see the path on which you ran the "
         "program. Are you sure you want to email the error to the developer?")
SOUND_OUTPUT = "Merivane could not open the sound output"


class ReportPage:
    """The maker's error-report page, on this machine."""

    def __init__(self):
        self.posts = []
        page = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):  # noqa: N802 - the name http.server asks for
                length = int(self.headers.get("Content-Length", 0))
                page.posts.append((self.path, self.rfile.read(length).decode()))
                self.send_response(200)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def site(self):
        return "http://127.0.0.1:%d/" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()


def failed_start(page):
    return a11y.Merivane(EXECUTABLE, env={"SDL_AUDIODRIVER": "no-such-driver", "MERIVANE_SITE": page.site()})


def the_box(run):
    def find():
        for window in run.application():
            if window is not None and window.name == "Oops.":
                return window
        return None
    box = a11y.wait_for(find, 30)
    a11y.check(box is not None, "no \"Oops.\" box")
    texts = [node.name for node in a11y.showing_descendants(box) if node.getRole() == pyatspi.ROLE_LABEL]
    # The start failed for want of a sound output: the box says that, and what to check, before
    # the offer's own words.
    said = [text for text in texts if text.endswith("\n\n" + OFFER)]
    a11y.check(len(said) == 1, "the box says " + repr(texts))
    a11y.check(said[0].startswith(SOUND_OUTPUT) and "sound server" in said[0] and "no-such-driver" in said[0],
               "the box does not name the sound output: " + repr(said[0]))
    return box


def press_button(box, label):
    buttons = [node for node in a11y.showing_descendants(box)
               if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name.replace("_", "") == label]
    a11y.check(buttons, "no button " + label)
    buttons[0].queryAction().doAction(0)


def yes_posts_the_report():
    page = ReportPage()
    run = failed_start(page)
    try:
        press_button(the_box(run), "Yes")
        run.process.wait(30)
        a11y.check(run.process.returncode == 1, "a failed start ended with status %r, not 1" % run.process.returncode)
        a11y.check(len(page.posts) == 1, "posts: " + str(len(page.posts)))
        path, body = page.posts[0]
        a11y.check(path == "/logerrors.php", "posted to " + path)
        fields = urllib.parse.parse_qsl(body)
        a11y.check([name for name, _ in fields] == ["Name", "Version", "Log", "Path"], "fields " + repr(fields))
        values = dict(fields)
        a11y.check(values["Name"] == "Merivane" and values["Version"] == "3.2.2", "name and version " + repr(values))
        a11y.check("Error" in values["Log"] and "sound" in values["Log"], "the log lacks the failure: " + values["Log"])
        a11y.check(values["Path"] == run.folder, "path " + values["Path"])
    finally:
        run.stop()
        page.close()


def no_sends_nothing():
    page = ReportPage()
    run = failed_start(page)
    try:
        press_button(the_box(run), "No")
        run.process.wait(30)
        a11y.check(run.process.returncode == 1, "a failed start ended with status %r, not 1" % run.process.returncode)
        a11y.check(not page.posts, "a report was sent")
    finally:
        run.stop()
        page.close()


if __name__ == "__main__":
    sys.exit(a11y.run([
        ("a failed start offers the report; Yes posts it", yes_posts_the_report),
        ("No sends nothing", no_sends_nothing),
    ]))
