#!/usr/bin/python3
"""What `scripts/run` builds: the program with its modules and plugins, and no test or benchmark.

  runtime_only.py plan NINJA BUILD    the files that building merivane_runtime would write, read
                                      from ninja's plan for it (cheap: nothing is compiled)
  runtime_only.py folder NINJA BUILD  the files a build folder holds after `scripts/run` alone

Either way the check fails when a test or benchmark executable, or anything compiled from tests/
or bench/, is among them, or when the program or one of the project's shared libraries and
plugins (all of which the program links or loads) is missing.
"""
import os
import re
import subprocess
import sys

PROGRAM = "bin/merivane"
# Object files and static libraries of test and benchmark targets lie under these folders of the
# build (beside the files the configure run writes there for CTest).
FOREIGN = ("tests/", "bench/")
COMPILED = re.compile(r"\.(o|a)$")
SHARED = re.compile(r"^lib/[^/]+\.so$")


def ninja_lines(ninja, build, *tool):
    return subprocess.run([ninja, "-C", build, "-t", *tool], check=True, capture_output=True,
                          text=True).stdout.splitlines()


def shared_libraries(ninja, build):
    """The project's shared libraries and plugins, as the full build makes them."""
    targets = (line.split(":", 1)[0] for line in ninja_lines(ninja, build, "targets", "all"))
    return {target for target in targets if SHARED.match(target)}


def planned_outputs(ninja, build):
    """Every file that building merivane_runtime from nothing would write."""
    outputs = set()
    for command in ninja_lines(ninja, build, "commands", "merivane_runtime"):
        for found in re.finditer(r"(?:^|\s)-o\s+(\S+)", command):
            outputs.add(os.path.normpath(os.path.relpath(os.path.join(build, found.group(1)), build)))
    return outputs


def files_in(build):
    """Every file of the build folder but CMake's own probes of the compiler."""
    held = set()
    for folder, subfolders, files in os.walk(build):
        relative = os.path.relpath(folder, build)
        if relative == "CMakeFiles":
            subfolders[:] = [name for name in subfolders if name.endswith(".dir")]
        for name in files:
            held.add(os.path.normpath(os.path.join(relative, name)))
    return held


def is_executable(build, path):
    return (path.startswith("bin/") or os.access(os.path.join(build, path), os.X_OK)) \
        and not SHARED.match(path)


def problems(paths, executables, needed):
    found = ["built for a test or benchmark: " + path for path in sorted(paths)
             if path.startswith(FOREIGN) and COMPILED.search(path)]
    found += ["an executable other than the program: " + path
              for path in sorted(executables) if path != PROGRAM]
    found += ["not built: " + path for path in [PROGRAM] + sorted(needed) if path not in paths]
    return found


def main(argv):
    if len(argv) != 4 or argv[1] not in ("plan", "folder"):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    mode, ninja, build = argv[1:]
    needed = shared_libraries(ninja, build)
    if not needed:
        return ["ninja names no shared library of the project: was its output misread?"]
    if mode == "plan":
        paths = planned_outputs(ninja, build)
        executables = {path for path in paths if path.startswith("bin/")}
    else:
        paths = files_in(build)
        executables = {path for path in paths if is_executable(build, path)}
    return problems(paths, executables, needed)


if __name__ == "__main__":
    found = main(sys.argv)
    for line in found:
        print(line)
    if found:
        sys.exit(1)
    print("the runtime build holds the program, its modules and plugins, and nothing else")
