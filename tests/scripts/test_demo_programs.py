"""The programs the demo starts, each started as the demo starts it (scripts/demo-session.sh) and
with the environment the demo gives it, inside the test bed on a private display and session bus:
the ones that do a job finish it, the ones that keep running still run a while after they
started. The demo's stage test (test_demo_stages.py) runs stand-in commands; this one runs the
demo's own."""

import contextlib
import os
import signal
import subprocess
import tempfile
import time
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SESSION = os.path.join(ROOT, "scripts", "demo-session.sh")
# A program that keeps running is past its start when it still runs this long after it: a missing
# module, a bad argument or a service out of reach ends it well within that.
STARTED_S = 5
# How long a program has to end once it is asked to, and to do a job.
STOP_S = 30
JOB_S = 60
# The name a running shell holds on the session bus: a second launch hands itself to its owner.
SHELL_BUS_NAME = "app.corvella.shell"

# The programs that keep running, each as the demo starts it, after what the demo does before it;
# {folder} is a fresh folder of the case's own. A check (optional) must hold once it is started:
# {pid} is the program's process.
LASTING = [
    ("the notification server", "demo_notification_server {folder}/notifications.jsonl",
     "demo_wait_for_notification_server {pid}"),
    ("the headless tour", "demo_use_fake_browser; demo_tour {folder}/screens 600", None),
    ("the shell on the desktop's display", "demo_use_fake_browser; demo_shell", None),
]
# The programs that do a job and end, with a line their output must hold.
ONE_OFF = [
    ("the stand-in browser's registration",
     "demo_use_fake_browser; xdg-mime query default x-scheme-handler/https",
     "corvella-test-browser.desktop"),
    ("the demo account's seed", "demo_seed_account Europe/Berlin", "demo: signed-in account "),
]
# A stop sent to the headless tour while one of its shells takes a turn (starts or stops), by the
# signal the demo's end or a Ctrl+C sends. The tour runs the test bed's hook at each turn
# (CORVELLA_DEMO_TOUR_HOOK): as a shell starts, once its process runs and before the start has kept
# it; as one stops, before it is stopped. The hook waits at the case's turn until the stop reaches
# it too, so the stop comes while the tour is in that turn.
STOP_AT_TURN = [
    ("starting", signal.SIGTERM),
    ("stopping", signal.SIGTERM),
    ("stopping", signal.SIGINT),
]
# Its pictures go to a file, not a folder: the tour fails its first picture and stops its first
# shell a few seconds after it started, instead of after the whole tour.
TOUR_WITHOUT_PICTURES = "demo_use_fake_browser; demo_tour {folder}/screens 600"
TURN_HOOK = """#!/bin/sh
echo "$1" >>"{folder}/turns"
[ "$1" = "{turn}" ] || exit 0
exec sleep 600
"""


def setUpModule():
    if not os.environ.get("MOCK_ADMIN") or not os.environ.get("DISPLAY"):
        raise RuntimeError("run this test inside tests/e2e/testbed/run-in-netns.sh and"
                           " tests/with-display.sh (ctest does)")


def demo_environment():
    # The demo's session has no PYTHONPATH of its own: each program brings the one it needs.
    return {name: value for name, value in os.environ.items() if name != "PYTHONPATH"}


class DemoProgramsTest(unittest.TestCase):
    def setUp(self):
        self.use_a_fresh_folder()

    def use_a_fresh_folder(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def session(self, commands):
        """`commands` in a shell with the demo's session functions, in the session's folders as
        the demo makes them."""
        script = ('set -euo pipefail; source "$1"; demo_session_folders "$2/session"; '
                  + commands.format(folder=self.folder))
        return ["/bin/bash", "-c", script, "demo-session", SESSION, self.folder]

    def start(self, commands, env=None):
        output = tempfile.TemporaryFile()
        self.addCleanup(output.close)
        # A session of its own, so that stopping it reaches what it started.
        process = subprocess.Popen(self.session(commands), stdin=subprocess.DEVNULL,
                                   stdout=output, stderr=subprocess.STDOUT,
                                   env={**demo_environment(), **(env or {})},
                                   start_new_session=True)
        self.addCleanup(stop, process)
        return process, output

    def test_each_lasting_program_keeps_running(self):
        for name, commands, check in LASTING:
            with self.subTest(name):
                process, output = self.start(commands)
                started = time.monotonic()
                while time.monotonic() - started < STARTED_S:
                    if process.poll() is not None:
                        self.fail(f"{name} ended at once, with status {process.returncode}:\n"
                                  f"{read(output)}")
                    time.sleep(0.1)
                if check:
                    checked = subprocess.run(
                        self.session(check.replace("{pid}", str(process.pid))),
                        env=demo_environment(), capture_output=True, text=True, timeout=JOB_S,
                        check=False)
                    self.assertEqual(checked.returncode, 0,
                                     f"{name} runs but fails `{check}`:\n{read(output)}")
                self.assertIsNone(process.poll(), f"{name} ended:\n{read(output)}")
                stop(process)
                self.assert_none_left(self.shells_of_this_session, f"{name}: a shell it started")

    def processes_of_this_case(self, also=lambda pid: False):
        """The processes that run with this case's data folder (other cases run shells too), and
        those `also` names, each as (pid, process group, name)."""
        data = f"XDG_DATA_HOME={os.path.join(self.folder, 'session', 'data')}".encode()
        found = []
        for pid in map(int, filter(str.isdigit, os.listdir("/proc"))):
            try:
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    if data in environ.read().split(b"\0") or also(pid):
                        found.append((pid, os.getpgid(pid), process_name(pid)))
            except OSError:
                continue
        return found

    def shells_of_this_session(self):
        return [found for found in self.processes_of_this_case() if runs_the_shell(found[0])]

    def processes_of_the_program(self, program):
        """The program's own session, and whatever carries its data folder (its shells, in
        sessions of their own, their web processes and the stand-in browser)."""
        return self.processes_of_this_case(also=lambda pid: os.getsid(pid) == program.pid)

    def assert_none_left(self, running, what, said=""):
        """None of the processes `running` finds runs any more, and the session bus has let the
        shell's name go: a shell started before the bus has seen the last one leave would hand
        its launch to it and end at once. What is left is ended."""
        deadline = time.monotonic() + STOP_S
        while (running() or shell_on_the_bus()) and time.monotonic() < deadline:
            time.sleep(0.2)
        left = running()
        for pid, _, _ in left:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        self.assertEqual(left, [], f"{what}: still running (pid, group, name){said}")
        self.assertFalse(shell_on_the_bus(), f"{what}: the session bus still names a shell{said}")

    def test_a_stop_while_a_tour_shell_starts_or_stops_leaves_nothing_of_the_demo(self):
        for turn, stop_signal in STOP_AT_TURN:
            with self.subTest(turn=turn, signal=stop_signal.name):
                self.use_a_fresh_folder()
                hook = os.path.join(self.folder, "turn-hook")
                with open(hook, "w", encoding="utf-8") as script:
                    script.write(TURN_HOOK.format(folder=self.folder, turn=turn))
                os.chmod(hook, 0o755)
                open(os.path.join(self.folder, "screens"), "w", encoding="utf-8").close()
                process, output = self.start(TOUR_WITHOUT_PICTURES,
                                             env={"CORVELLA_DEMO_TOUR_HOOK": hook})
                self.wait_for_turn(turn, process, output)
                if turn == "starting":
                    # A stop before the shell's process runs leaves nothing behind however it is
                    # heard: it would not tell a start that holds it back from one that does not.
                    self.assertTrue(self.shells_of_this_session(),
                                    f"no shell runs while the tour starts it:\n{read(output)}")
                os.killpg(process.pid, stop_signal)
                try:
                    process.wait(STOP_S)
                except subprocess.TimeoutExpired:
                    self.fail(f"the tour did not end within {STOP_S} s of its stop:\n"
                              f"{read(output)}")
                self.assert_none_left(lambda: self.processes_of_the_program(process),
                                      f"the demo, stopped while a shell was {turn}",
                                      f"\n{read(output)}")

    def wait_for_turn(self, turn, process, output):
        turns = os.path.join(self.folder, "turns")
        deadline = time.monotonic() + JOB_S
        while time.monotonic() < deadline:
            if process.poll() is not None:
                self.fail(f"the tour ended before a shell was {turn}:\n{read(output)}")
            if os.path.exists(turns):
                with open(turns, encoding="utf-8") as taken:
                    if turn in taken.read().split():
                        return
            time.sleep(0.1)
        self.fail(f"no shell of the tour was {turn} within {JOB_S} s:\n{read(output)}")

    def test_each_one_off_program_does_its_job(self):
        for name, commands, said in ONE_OFF:
            with self.subTest(name):
                done = subprocess.run(self.session(commands), env=demo_environment(),
                                      capture_output=True, text=True, timeout=JOB_S, check=False)
                self.assertEqual(done.returncode, 0, f"{name} failed:\n{done.stdout}{done.stderr}")
                self.assertIn(said, done.stdout)

    def test_the_test_bed_names_the_stand_in_services_and_their_log(self):
        # The demo watches the stand-in services by the process and log the test bed names.
        watched = subprocess.run(
            self.session('demo_process_runs "$MOCK_PID" && test -f "$MOCK_LOG"'),
            env=demo_environment(), capture_output=True, text=True, timeout=JOB_S, check=False)
        self.assertEqual(watched.returncode, 0, watched.stderr)


def shell_on_the_bus():
    """Whether a shell holds its one-instance name on the session bus."""
    answer = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
         "--object-path", "/org/freedesktop/DBus", "--method",
         "org.freedesktop.DBus.NameHasOwner", SHELL_BUS_NAME],
        capture_output=True, text=True, timeout=JOB_S, check=False)
    return answer.stdout.strip() == "(true,)"


def runs_the_shell(pid):
    return os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(os.environ["CORVELLA_BINARY"])


def process_name(pid):
    with open(f"/proc/{pid}/comm", encoding="utf-8") as name:
        return name.read().strip()


def read(output):
    output.flush()
    output.seek(0)
    return output.read().decode(errors="replace")


def stop(process):
    """Asks the program's session to end, then ends it."""
    if process.poll() is not None:
        return
    for signal_number in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, signal_number)
        except ProcessLookupError:
            return
        try:
            process.wait(STOP_S)
            return
        except subprocess.TimeoutExpired:
            pass


if __name__ == "__main__":
    unittest.main()
