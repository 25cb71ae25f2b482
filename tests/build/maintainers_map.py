#!/usr/bin/python3
"""docs/maintainers.md stays true to the tree: every path it names exists, every file of
src/program is in its map, every `scripts/test -R` it gives selects tests, and every program of
build/bin it runs is built (and, given a --gtest_filter, runs some test).

usage: maintainers_map.py REPOSITORY BUILD CTEST"""
import glob
import os
import re
import subprocess
import sys

PATH = re.compile(r"^(src|tests|bench|scripts|docs|build|\.ci)/[A-Za-z0-9_./*-]*$")
FILE = re.compile(r"^[A-Za-z0-9_]+\.(cpp|hpp|inc|py|\*)$")


def spans(text):
    return re.findall(r"`([^`\n]+)`", text)


def commands(text):
    """The lines of the page's code blocks, each with its continuation lines joined."""
    lines = []
    for block in re.findall(r"^```\n(.*?)^```", text, re.S | re.M):
        for line in block.replace("\\\n", " ").splitlines():
            lines.append(line.split("  #")[0].strip())
    return [line for line in lines if line]


def problems(root, build, ctest):
    with open(os.path.join(root, "docs", "maintainers.md")) as page:
        text = page.read()
    named = set(spans(text))
    found = []
    for span in sorted(named):
        if not PATH.match(span):
            continue
        base = build if span.startswith("build/") else root
        place = os.path.join(base, span[len("build/"):] if span.startswith("build/") else span)
        if not glob.glob(place):
            found.append("named but not there: " + span)
        elif span.endswith("/") and not os.path.isdir(place):
            found.append("named as a folder but is none: " + span)
    everywhere = set()
    for folder in ("src", "tests", "bench"):
        for _, _, files in os.walk(os.path.join(root, folder)):
            everywhere.update(files)
    for span in sorted(named):
        if FILE.match(span) and not any(re.fullmatch(span.replace(".", r"\.").replace("*", ".*"), name)
                                        for name in everywhere):
            found.append("no such file in the tree: " + span)
    program = os.path.join(root, "src", "program")
    for folder, _, files in os.walk(program):
        for name in sorted(files):
            stem = name.split(".")[0]
            if name not in named and stem + ".*" not in named:
                found.append("not in the map: " + os.path.relpath(os.path.join(folder, name), root))
    for line in commands(text):
        selected = re.search(r"scripts/test -R '([^']+)'|scripts/test -R (\S+)", line)
        if selected:
            pattern = selected.group(1) or selected.group(2)
            listed = subprocess.run([ctest, "-N", "-R", pattern], cwd=build, capture_output=True, text=True)
            total = re.search(r"Total Tests: (\d+)", listed.stdout)
            if not total or int(total.group(1)) == 0:
                found.append("selects no test: " + line)
        for program_path in re.findall(r"(?:^|\s)(build/bin/\S+)", line):
            built = os.path.join(build, program_path[len("build/"):])
            if not os.access(built, os.X_OK):
                found.append("not built: " + program_path)
                continue
            chosen = re.search(r"--gtest_filter='([^']+)'", line)
            if chosen:
                listed = subprocess.run([built, "--gtest_list_tests", "--gtest_filter=" + chosen.group(1)],
                                        capture_output=True, text=True)
                if not re.search(r"^  \S", listed.stdout, re.M):
                    found.append("runs no test: " + line)
    return found


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    found = problems(*sys.argv[1:])
    for line in found:
        print(line)
    if found:
        sys.exit(1)
    print("every path and command of docs/maintainers.md holds")
