#!/usr/bin/python3
"""A speech-dispatcher output module that writes what it is given to say to a file, one JSON line
per message ({"t": time, "kind": "text|char|key|icon", "text": ...}), instead of sounding it.

speech-dispatcher starts it and talks the output-module protocol over stdin and stdout. Every
message is "said" at once: what the screen reader sent is what the test reads, whatever the
machine's speed."""
import html
import json
import os
import re
import sys
import time

LOG = os.environ["MERIVANE_SPEECH_LOG"]
KINDS = {"SPEAK": "text", "CHAR": "char", "KEY": "key", "SOUND_ICON": "icon"}


def answer(line):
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


def write(kind, text):
    with open(LOG, "a", encoding="utf-8") as out:
        out.write(json.dumps({"t": time.time(), "kind": kind, "text": text}, ensure_ascii=False) + "\n")


def main():
    if sys.stdin.readline().strip() != "INIT":
        return 1
    answer("299-text voice ready")
    answer("299 OK LOADED SUCCESSFULLY")
    for line in sys.stdin:
        command = line.strip()
        if command in KINDS:
            answer("202 OK RECEIVING MESSAGE")
            data = block()
            answer("200 OK SPEAKING")
            if command == "SPEAK":  # SSML: the text between the marks
                data = html.unescape(re.sub(r"<[^>]*>", "", data)).strip()
            write(KINDS[command], data)
            answer("701 BEGIN")
            answer("702 END")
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
            pass  # nothing is still being said
        elif command == "QUIT":
            answer("210 OK QUIT")
            return 0
        else:
            answer("300 ERR UNKNOWN COMMAND")
    return 0


if __name__ == "__main__":
    sys.exit(main())
