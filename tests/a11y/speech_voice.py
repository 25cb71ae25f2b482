#!/usr/bin/python3
"""A speech-dispatcher output module that writes what it is given to say to a file instead of
sounding it, one JSON line per event:
  {"t": time, "ev": "say", "id": n, "kind": "text|char|key|icon", "text": ...}
  {"t": time, "ev": "end"|"cut", "id": n, "share": 0.0-1.0}

speech-dispatcher starts it and talks the output-module protocol over stdin and stdout. A message
takes as long as a voice needs to read it (a number of characters a second, scaled by the pace:
1 is a usual voice, 0.5 twice as fast, 0 says everything at once), so that a message the screen
reader interrupts before its end is written as cut, with the share of it that was heard, as a
listener would miss its rest. The pace is read for each message from the file named by
MERIVANE_SPEECH_PACE, so that the test can slow the voice down where a cut message matters."""
import html
import json
import os
import re
import sys
import threading
import time

LOG = os.environ["MERIVANE_SPEECH_LOG"]
PACE = os.environ["MERIVANE_SPEECH_PACE"]
KINDS = {"SPEAK": "text", "CHAR": "char", "KEY": "key", "SOUND_ICON": "icon"}
# About 170 words a minute, a screen reader voice's usual rate.
CHARACTERS_A_SECOND = 15.0
SHORTEST = 0.1

lock = threading.Lock()


def answer(line):
    with lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def block():
    """The lines of a message up to the lone "." that ends it."""
    lines = []
    for line in sys.stdin:
        line = line.rstrip("\n")
        if line == ".":
            break
        lines.append(line[1:] if line.startswith("..") else line)
    return "\n".join(lines)


def write(record):
    record["t"] = time.time()
    with open(LOG, "a", encoding="utf-8") as out:
        out.write(json.dumps(record, ensure_ascii=False) + "\n")


def pace():
    try:
        with open(PACE, encoding="utf-8") as given:
            return float(given.read())
    except (OSError, ValueError):
        return 0.0


def length(text):
    scale = pace()
    if scale <= 0:
        return 0.0
    return scale * max(SHORTEST, len(text) / CHARACTERS_A_SECOND)


class voice:
    """Says one message at a time; speech-dispatcher sends the next only once this one ended."""

    def __init__(self):
        self.count = 0
        self.current = None  # (id, begun, seconds, timer)

    def say(self, kind, text):
        seconds = length(text)
        with lock:
            self.count += 1
            ident = self.count
            write({"ev": "say", "id": ident, "kind": kind, "text": text})
            sys.stdout.write("701 BEGIN\n")
            sys.stdout.flush()
            timer = threading.Timer(seconds, self.finish, (ident,))
            self.current = (ident, time.monotonic(), seconds, timer)
            timer.start()

    def finish(self, ident):
        with lock:
            if not self.current or self.current[0] != ident:
                return  # cut in the meantime
            self.current = None
            write({"ev": "end", "id": ident, "share": 1.0})
            sys.stdout.write("702 END\n")
            sys.stdout.flush()

    def stop(self):
        with lock:
            if not self.current:
                return
            ident, begun, seconds, timer = self.current
            self.current = None
            timer.cancel()
            share = min(1.0, (time.monotonic() - begun) / seconds) if seconds else 1.0
            write({"ev": "cut", "id": ident, "share": round(share, 2)})
            sys.stdout.write("703 STOP\n")
            sys.stdout.flush()


def main():
    if sys.stdin.readline().strip() != "INIT":
        return 1
    answer("299-text voice ready")
    answer("299 OK LOADED SUCCESSFULLY")
    speaker = voice()
    for line in sys.stdin:
        command = line.strip()
        if command in KINDS:
            answer("202 OK RECEIVING MESSAGE")
            data = block()
            answer("200 OK SPEAKING")
            if command == "SPEAK":  # SSML: the text between the marks
                data = html.unescape(re.sub(r"<[^>]*>", "", data)).strip()
            speaker.say(KINDS[command], data)
        elif command == "SET":
            answer("203 OK RECEIVING SETTINGS")
            block()
            answer("203 OK SETTINGS RECEIVED")
        elif command == "AUDIO":
            answer("207 OK RECEIVING AUDIO SETTINGS")
            block()
            answer("203 OK AUDIO INITIALIZED")
        elif command == "LOGLEVEL":
            answer("207 OK RECEIVING LOGLEVEL SETTINGS")
            block()
            answer("203 OK LOGLEVEL SET")
        elif command.startswith("LIST VOICES"):
            answer("200-text\ten\tnone")
            answer("200 OK VOICE LIST SENT")
        elif command.startswith("DEBUG"):
            answer("200 OK DEBUGGING " + ("ON" if "ON" in command else "OFF"))
        elif command in ("STOP", "PAUSE"):
            speaker.stop()
        elif command == "QUIT":
            speaker.stop()
            answer("210 OK QUIT")
            return 0
        else:
            answer("300 ERR UNKNOWN COMMAND")
    return 0


if __name__ == "__main__":
    sys.exit(main())
