"""The demo's stage lines (scripts/demo-stages.sh): one line per stage on the terminal, the
commands' own output only in the log, a failed stage named with the end of the log and the log's
path, and a stand-in that stopped named with its log."""

import os
import re
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
STAGES = os.path.join(ROOT, "scripts", "demo-stages.sh")
# The seconds a stage took, which the lines end with.
TOOK = re.compile(r"(\d+ min )?\d+ s\)")


class DemoStagesTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.log = os.path.join(folder.name, "demo.log")
        self.stage_file = os.path.join(folder.name, "stage")
        self.stand_ins = os.path.join(folder.name, "stand-ins")

    def run_stages(self, script, tty=False):
        env = {"PATH": os.environ["PATH"], "DEMO_LOG": self.log, "DEMO_STAGE_FILE": self.stage_file,
               "DEMO_STAGES": "3", "DEMO_TTY": "1" if tty else "0",
               "DEMO_STAND_INS": self.stand_ins}
        # Bytes, decoded here: text mode would turn the carriage returns that redraw a line into
        # line ends.
        command = f"set -euo pipefail; source {STAGES}; {script}"
        result = subprocess.run(["/bin/bash", "-c", command], capture_output=True, env=env,
                                timeout=30, check=False)
        result.stdout, result.stderr = result.stdout.decode(), result.stderr.decode()
        return result

    def log_text(self):
        with open(self.log, encoding="utf-8") as file:
            return file.read()

    def test_one_line_per_stage_and_the_output_in_the_log(self):
        result = self.run_stages(
            'demo_stage 1 "Installing"; demo_run echo "apt says a lot"; demo_stage_done;'
            'demo_stage 2 "Configuring"; demo_run sh -c "echo cmake talks >&2";'
            'demo_stage_done note')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(TOOK.sub("T)", result.stdout),
                         "[1/3] Installing… done (T)\n[2/3] Configuring… done (note, T)\n")
        self.assertEqual(result.stderr, "")
        log = self.log_text()
        self.assertIn("apt says a lot", log)
        self.assertIn("cmake talks", log)

    def test_a_failed_stage_names_itself_the_end_of_its_output_and_the_log(self):
        # Only the failed stage's own lines, the last 20 of them, not the stage's before it.
        cases = [(30, [f"  line {n}" for n in range(11, 31)]),
                 (3, ["  line 1", "  line 2", "  line 3"]),
                 (0, ["  (nothing)"])]
        for count, shown in cases:
            with self.subTest(lines=count):
                output = "".join(f"echo line {n}; " for n in range(1, count + 1))
                result = self.run_stages(
                    'demo_stage 1 "Installing"; demo_run echo "from the install"; demo_stage_done;'
                    f'demo_stage 2 "Building the shell"; demo_run sh -c "{output}exit 3";'
                    'demo_stage 3 "Never reached"')
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout.splitlines()[-1], "[2/3] Building the shell… failed")
                self.assertNotIn("Never reached", result.stdout)
                self.assertNotIn("line 1", result.stdout)
                said = result.stderr.splitlines()
                self.assertEqual(said[0], "demo: [2/3] Building the shell failed;"
                                          " the last lines of its output:")
                self.assertEqual(said[1:-1], shown)
                self.assertEqual(said[-1], f"demo: all of it is in {self.log}")

    def test_a_build_shows_how_far_it_has_got(self):
        # Ninja may count again once it has checked what is out of date.
        steps = "; ".join(["echo \\[0/2\\] checking"]
                          + [f"echo \\[{n}/8\\] step {n}" for n in range(1, 9)])
        build = (f'demo_stage 3 "Building"; demo_run_build sh -c "{steps}";'
                 'demo_stage_done "$DEMO_BUILD_STEPS"')
        cases = [
            (False, "[3/3] Building… 8 steps: 25% 50% 75% done (8, T)\n"),
            # A terminal sees the line drawn again at every step; what stays is its last state.
            (True, "[3/3] Building: done (8, T)\n"),
        ]
        for tty, shown in cases:
            with self.subTest(tty=tty):
                result = self.run_stages(build, tty=tty)
                self.assertEqual(result.returncode, 0, result.stderr)
                last_drawn = result.stdout.split("\r")[-1].replace("\033[K", "")
                self.assertEqual(TOOK.sub("T)", last_drawn), shown)
                if tty:
                    self.assertIn("[3/3] Building: 5 of 8 steps… ", result.stdout)
                self.assertIn("[8/8] step 8", self.log_text())

    def test_a_failed_build_keeps_its_errors(self):
        result = self.run_stages(
            'demo_stage 3 "Building";'
            'demo_run_build sh -c "echo [1/2] a; echo error: it broke >&2; exit 1"')
        self.assertEqual(result.returncode, 1)
        self.assertIn("  error: it broke", result.stderr.splitlines())

    def test_a_stage_ends_in_another_process_or_is_found_left_open(self):
        # Begun before an exec and ended after it; begun in a child that stopped on the way.
        result = self.run_stages(
            'demo_stage 1 "Starting"; bash -c "source ' + STAGES + '; demo_stage_done";'
            'bash -c "source ' + STAGES + '; demo_stage 2 Serving; exit 4" || true;'
            'if demo_stage_left_open; then demo_stage_failed; fi; echo not here')
        self.assertEqual(result.returncode, 1)
        self.assertEqual(TOOK.sub("T)", result.stdout),
                         "[1/3] Starting… done (T)\n[2/3] Serving… failed\n")
        self.assertIn("demo: [2/3] Serving failed", result.stderr)

    def test_a_stand_in_that_stopped_ends_the_demo_with_one_line_naming_it_and_its_log(self):
        # Two stand-ins, the first one running; the second has stopped, whether its parent
        # waited for it already or not (a zombie: it ends under a parent that never waits).
        running = ('sleep 60 & runs=$!; trap "kill $runs" EXIT;'
                   ' demo_stand_in "the services" $runs s.log;')
        stopped = {
            "waited for": 'sh -c "exit 3" & gone=$!; wait $gone || true;',
            "not waited for": ('sh -c \'sleep 0 & echo $! >gone; exec sleep 60\' & parent=$!;'
                               ' trap "kill $runs $parent" EXIT; sleep 0.5; gone=$(cat gone);'),
        }
        # Found when a stage ends, which then fails, or when the demo ends, past its stages.
        when = {
            "a stage ends": ('demo_stage 2 "Serving"; demo_stage_done; echo not here',
                             "[2/3] Serving… failed\n"),
            "the demo ends": ('demo_last_stage 3 "Touring"; demo_check_stand_ins; echo not here',
                              "[3/3] Touring\n"),
        }
        for how, stop in stopped.items():
            for moment, (script, shown) in when.items():
                with self.subTest(stopped=how, found_when=moment):
                    if os.path.exists(self.stand_ins):
                        os.remove(self.stand_ins)
                    result = self.run_stages(
                        f'cd {os.path.dirname(self.log)}; {running} {stop}'
                        ' demo_stand_in "the notification server" $gone /d/notifications.log;'
                        f' {script}')
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertEqual(TOOK.sub("T)", result.stdout), shown)
                    self.assertEqual(result.stderr, "demo: the notification server stopped;"
                                                    " what it printed is in /d/notifications.log\n")

    def test_stand_ins_that_run_let_the_stages_and_the_demo_end_well(self):
        result = self.run_stages(
            'sleep 60 & runs=$!; trap "kill $runs" EXIT; demo_stand_in "the services" $runs s.log;'
            'demo_stage 2 "Serving"; demo_stage_done; demo_last_stage 3 "Touring";'
            'demo_check_stand_ins; echo went on')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(TOOK.sub("T)", result.stdout),
                         "[2/3] Serving… done (T)\n[3/3] Touring\nwent on\n")


if __name__ == "__main__":
    unittest.main()
