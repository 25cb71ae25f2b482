#!/usr/bin/python3
"""The scripts do what their names and comments promise. cmake and ctest are stand-ins here that
record how they were called, so nothing is configured, built or run for real.

usage: scripts_test.py REPOSITORY"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
ROOT = os.path.abspath(ROOT)

# Records its arguments, one call per line, joined by spaces in $CALLS and each in <> in
# $CALLS.words; a configure run makes the build folder's build.ninja.
RECORDER = """#!/bin/bash
echo "$(basename "$0") $*" >> "$CALLS"
printf '<%s>' "$(basename "$0")" "$@" >> "$CALLS.words"
echo >> "$CALLS.words"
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
                     "mktemp", "rm", "chmod", "nproc", "xargs", "printf") + names:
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

    def recorded_words(self):
        """Each call as the list of its arguments, the program's name first."""
        if not os.path.exists(self.calls + ".words"):
            return []
        with open(self.calls + ".words") as calls:
            return [re.findall(r"<([^>]*)>", line) for line in calls.read().splitlines()]

    def forget_calls(self):
        for path in (self.calls, self.calls + ".words"):
            if os.path.exists(path):
                os.remove(path)

    def configures(self):
        return [words for words in self.recorded_words() if words[:2] == ["cmake", "-S"]]

    def test_setup_without_dpkg_says_what_it_installs_and_lists_the_packages(self):
        self.tools()
        needed_to_run = ("cmake", "libwxgtk3.2-dev", "libsdl2-mixer-dev", "libical-dev", "xdg-utils")
        only_for_tests = ("libgtest-dev", "libbenchmark-dev", "libcpp-httplib-dev", "xvfb", "orca")
        for arguments, listed, left_out in ((["run"], needed_to_run, only_for_tests),
                                            (["test"], needed_to_run + only_for_tests, ()),
                                            ([], needed_to_run + only_for_tests, ())):
            with self.subTest(arguments=arguments):
                end = self.run_script("setup", *arguments)
                self.assertEqual(end.returncode, 1, end.stdout + end.stderr)
                self.assertIn("installs Debian packages", end.stdout)
                for package in listed:
                    self.assertIn("\n  " + package + "\n", end.stdout)
                for package in left_out:
                    self.assertNotIn("\n  " + package + "\n", end.stdout)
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

    def test_cmake_args_are_split_as_the_shell_splits_them_and_nothing_in_them_runs(self):
        self.tools()
        self.stand_in("cmake")
        cases = (
            ("-DMERIVANE_SANITIZE=address -DMERIVANE_BENCH=OFF",
             ["-DMERIVANE_SANITIZE=address", "-DMERIVANE_BENCH=OFF"]),
            ('-DMERIVANE_SANITIZE=address -DCMAKE_CXX_FLAGS="-O1 -g"',
             ["-DMERIVANE_SANITIZE=address", "-DCMAKE_CXX_FLAGS=-O1 -g"]),
            ("  -DCMAKE_CXX_FLAGS='-O1  -g'   -DA=it\\'s ",
             ["-DCMAKE_CXX_FLAGS=-O1  -g", "-DA=it's"]),
            ("-DA=$(touch ran) -DB=`touch ran`", ["-DA=$(touch", "ran)", "-DB=`touch", "ran`"]),
        )
        for text, words in cases:
            with self.subTest(text=text):
                self.forget_calls()
                end = self.run_script("build", MERIVANE_JOBS="3", MERIVANE_CMAKE_ARGS=text)
                self.assertEqual(end.returncode, 0, end.stderr)
                configures = self.configures()
                self.assertEqual(len(configures), 1, self.recorded())
                self.assertEqual(configures[0][-len(words):], words)
                self.assertEqual(configures[0][:7], ["cmake", "-S", ROOT, "-B", self.build, "-G", "Ninja"])
        self.assertFalse(os.path.exists(os.path.join(ROOT, "ran")))
        self.assertFalse(os.path.exists(os.path.join(self.work, "ran")))

    def test_run_makes_its_folder_without_tests_and_test_turns_them_on(self):
        self.tools()
        self.stand_in("cmake")
        cache = os.path.join(self.build, "CMakeCache.txt")

        def folder(state):
            """None: no folder; else a configured folder whose tests are ON or OFF."""
            shutil.rmtree(self.build, True)
            if state:
                os.makedirs(self.build)
                open(os.path.join(self.build, "build.ninja"), "w").close()
                with open(cache, "w") as out:
                    out.write("MERIVANE_TESTS:BOOL=%s\nMERIVANE_BENCH:BOOL=%s\n" % (state, state))

        parts_off = ["-DMERIVANE_TESTS=OFF", "-DMERIVANE_BENCH=OFF"]
        parts_on = ["-DMERIVANE_TESTS=ON", "-DMERIVANE_BENCH=ON"]
        # (folder before, MERIVANE_WITH_TESTS, the configure run's last words or None for none)
        cases = (
            (None, "OFF", parts_off),    # scripts/run on a fresh clone
            ("ON", "OFF", None),         # scripts/run keeps what a full build folder holds
            ("OFF", "OFF", None),
            (None, "ON", []),            # scripts/test on a fresh clone: the defaults
            ("OFF", "ON", parts_on),     # scripts/test after scripts/run
            ("ON", "ON", None),
            (None, "", []),              # scripts/build alone
            ("OFF", "", None),
        )
        for before, with_tests, configured in cases:
            with self.subTest(before=before, with_tests=with_tests):
                folder(before)
                self.forget_calls()
                end = self.run_script("build", MERIVANE_JOBS="3", MERIVANE_WITH_TESTS=with_tests)
                self.assertEqual(end.returncode, 0, end.stderr)
                configures = self.configures()
                if configured is None:
                    self.assertEqual(configures, [])
                else:
                    self.assertEqual(len(configures), 1, self.recorded())
                    self.assertEqual(configures[0][7:], configured)

    def test_run_with_only_the_packages_to_build_and_run_asks_for_nothing_more(self):
        """The test packages are hidden: the package check says they are not installed, and the
        real configure of the folder scripts/run makes is run with them out of CMake's reach."""
        cmake, ninja = shutil.which("cmake"), shutil.which("ninja")
        if not cmake or not ninja:
            self.skipTest("cmake and ninja are needed for the configure")
        hidden = ("libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev "
                  "xvfb xauth dbus dbus-x11 at-spi2-core python3 python3-pyatspi gnome-keyring libxtst6 libxtst-dev "
                  "orca speech-dispatcher openbox x11-utils python3-xlib python3-gi")
        self.tools()
        self.stand_in("cmake")
        self.stand_in("apt-get")
        self.stand_in("dpkg-query", """#!/bin/bash
package="${@: -1}"
case " $HIDDEN " in *" $package "*) exit 1 ;; esac
printf 'install ok installed'
""")
        os.makedirs(os.path.join(self.build, "bin"))
        self.stand_in("merivane", '#!/bin/bash\necho "merivane $*" >> "$CALLS"\n')
        os.rename(os.path.join(self.bin, "merivane"), os.path.join(self.build, "bin", "merivane"))
        end = self.run_script("run", HIDDEN=hidden)
        self.assertEqual(end.returncode, 0, end.stdout + end.stderr)
        self.assertNotIn("needs these packages", end.stdout)
        self.assertEqual([call for call in self.recorded() if call.startswith("apt-get")], [])
        self.assertEqual(self.recorded()[-1], "merivane ")
        configures = self.configures()
        self.assertEqual(len(configures), 1, self.recorded())

        # The same configure, for real, in a folder of its own, where none of the packages only the
        # tests need can be found.
        pkg_config = os.path.join(self.work, "pkg-config")
        with open(pkg_config, "w") as out:
            out.write("""#!/bin/bash
for word in "$@"; do
  case "$word" in cpp-httplib*|gtest*|gmock*|benchmark*|openssl*|libssl*) exit 1 ;; esac
done
exec %s "$@"
""" % shutil.which("pkg-config"))
        os.chmod(pkg_config, 0o755)
        real = os.path.join(self.work, "real")
        words = configures[0]
        words = [cmake] + [real if word == self.build else word for word in words[1:]]
        words += ["-DPKG_CONFIG_EXECUTABLE=" + pkg_config] + [
            "-DCMAKE_DISABLE_FIND_PACKAGE_%s=ON" % name for name in ("GTest", "benchmark", "OpenSSL")]
        configure = subprocess.run(words, capture_output=True, text=True, timeout=600)
        self.assertEqual(configure.returncode, 0, configure.stdout + configure.stderr)
        plan = subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "tests", "build", "runtime_only.py"), "plan",
                               ninja, real], capture_output=True, text=True, timeout=120)
        self.assertEqual(plan.returncode, 0, plan.stdout + plan.stderr)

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
        self.assertEqual(self.recorded(), ["ctest --output-on-failure --no-tests=error --timeout 300 -j 2 -R one"])

    def test_a_test_name_that_selects_no_test_fails(self):
        ctest = shutil.which("ctest")
        if not ctest:
            self.skipTest("ctest is needed")
        self.tools("sed")
        os.symlink(ctest, os.path.join(self.bin, "ctest"))
        os.makedirs(self.build)
        with open(os.path.join(self.build, "CTestTestfile.cmake"), "w") as out:
            out.write('add_test(passes "%s" -c "exit 0")\n' % shutil.which("bash"))
        for pattern, selects in (("^passes$", True), ("^no_such_test$", False)):
            with self.subTest(pattern=pattern):
                end = self.run_script("test-session", "-R", pattern, MERIVANE_JOBS="1")
                self.assertEqual(end.returncode == 0, selects, end.stdout + end.stderr)
                self.assertEqual("No tests were found" in end.stdout + end.stderr, not selects)


if __name__ == "__main__":
    unittest.main()
