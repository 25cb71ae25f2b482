#!/usr/bin/python3
"""The scripts do what their names and comments promise. cmake and ctest are stand-ins here that
record how they were called, so nothing is configured, built or run for real.

usage: scripts_test.py REPOSITORY"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
ROOT = os.path.abspath(ROOT)

# Records its arguments, one call per line; a configure run makes the build folder's build.ninja.
RECORDER = """#!/bin/bash
echo "$(basename "$0") $*" >> "$CALLS"
for ((i = 1; i <= $#; i++)); do
  if [ "${!i}" = -B ]; then j=$((i + 1)); mkdir -p "${!j}"; touch "${!j}/build.ninja"; fi
done
"""


class scripts(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="merivane-scripts-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.bin = os.path.join(self.work, "bin")
        os.mkdir(self.bin)
        self.calls = os.path.join(self.work, "calls")
        self.build = os.path.join(self.work, "build")

    def tools(self, *names):
        """Only these tools of the system, and the stand-ins, are on the PATH."""
        for name in ("bash", "env", "dirname", "id", "grep", "mkdir", "touch", "basename", "cat",
                     "mktemp", "rm", "chmod", "nproc") + names:
            found = shutil.which(name)
            if found:
                os.symlink(found, os.path.join(self.bin, name))

    def stand_in(self, name, text=RECORDER):
        path = os.path.join(self.bin, name)
        with open(path, "w") as out:
            out.write(text)
        os.chmod(path, 0o755)

    def run_script(self, script, *args, **environment):
        env = {"PATH": self.bin, "CALLS": self.calls, "HOME": self.work,
               "MERIVANE_BUILD_DIR": self.build}
        env.update(environment)
        return subprocess.run([os.path.join(ROOT, "scripts", script), *args], env=env,
                              capture_output=True, text=True, timeout=60)

    def recorded(self):
        if not os.path.exists(self.calls):
            return []
        with open(self.calls) as calls:
            return calls.read().splitlines()

    def test_setup_without_dpkg_says_what_it_installs_and_lists_the_packages(self):
        self.tools()
        end = self.run_script("setup")
        self.assertEqual(end.returncode, 1, end.stdout + end.stderr)
        self.assertIn("installs Debian packages", end.stdout)
        for package in ("cmake", "libwxgtk3.2-dev", "libsdl2-mixer-dev", "libical-dev", "xvfb", "orca"):
            self.assertIn("\n  " + package + "\n", end.stdout)
        self.assertNotIn("command not found", end.stderr)

    def test_build_configures_a_new_folder_once_and_again_only_when_cmake_args_are_given(self):
        self.tools()
        self.stand_in("cmake")
        self.assertEqual(self.run_script("build", MERIVANE_JOBS="3").returncode, 0)
        self.assertEqual(self.run_script("build", MERIVANE_JOBS="3").returncode, 0)
        end = self.run_script("build", "merivane_runtime", MERIVANE_JOBS="3",
                              MERIVANE_CMAKE_ARGS="-DMERIVANE_SANITIZE=address -DMERIVANE_BENCH=OFF")
        self.assertEqual(end.returncode, 0, end.stderr)
        calls = self.recorded()
        configures = [call for call in calls if " -S " in call]
        self.assertEqual(len(configures), 2, calls)
        self.assertTrue(configures[1].endswith(" -DMERIVANE_SANITIZE=address -DMERIVANE_BENCH=OFF"), calls)
        builds = [call for call in calls if " --build " in call]
        self.assertEqual(builds, ["cmake --build %s --parallel 3" % self.build] * 2 +
                         ["cmake --build %s --parallel 3 --target merivane_runtime" % self.build])

    def test_run_builds_the_runtime_target_only_then_starts_the_program(self):
        self.tools("dpkg-query", "apt-get")
        self.stand_in("cmake")
        os.makedirs(os.path.join(self.build, "bin"))
        self.stand_in("merivane", '#!/bin/bash\necho "merivane $* in $PWD" >> "$CALLS"\n')
        os.rename(os.path.join(self.bin, "merivane"), os.path.join(self.build, "bin", "merivane"))
        end = self.run_script("run", "hidden")
        calls = [call for call in self.recorded() if call.startswith(("cmake --build", "merivane"))]
        if end.returncode != 0 and "run as root" in end.stdout:
            self.skipTest("packages are missing here: " + end.stdout)
        self.assertEqual(end.returncode, 0, end.stdout + end.stderr)
        self.assertEqual(calls, ["cmake --build %s --parallel %d --target merivane_runtime"
                                 % (self.build, os.cpu_count()),
                                 "merivane hidden in " + ROOT])

    def test_the_tests_run_on_merivane_jobs_cores(self):
        self.tools("sed")
        self.stand_in("ctest")
        os.makedirs(self.build)
        end = self.run_script("test-session", "-R", "one", MERIVANE_JOBS="2")
        self.assertEqual(end.returncode, 0, end.stderr)
        self.assertEqual(self.recorded(), ["ctest --output-on-failure --timeout 300 -j 2 -R one"])


if __name__ == "__main__":
    unittest.main()
