"""Measures exec -> first paint of the shell and of the bare web-view window.

Run on a private display (scripts/bench-first-paint.sh does this). "First paint" is the same
for both programs and needs nothing from either: the moment the program's mapped window first
shows rendered content, seen from outside by polling the window's pixels. A window that is
still a plain fill (the root's black, the toolkit's background, the web view's white, the page's
body colour) or caught half-drawn shows a handful of colours; the launcher's logo and anti-aliased
text show far more. Each round starts both programs afresh with empty per-user folders, and the
order alternates between rounds so neither always runs on a warmer system.
"""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from shell_harness import colour_count, screenshot, x_connection, x_windows  # noqa: E402

CONTENT_COLOURS = 16  # more distinct colours than this in the window: content is on screen
TIMEOUT = 30.0


def fresh_user_folders():
    scratch = tempfile.mkdtemp(prefix="first-paint.")
    env = dict(os.environ)
    for name, folder in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                         ("XDG_CACHE_HOME", "cache"), ("XDG_STATE_HOME", "state")):
        os.makedirs(os.path.join(scratch, folder))
        env[name] = os.path.join(scratch, folder)
    env["HOME"] = scratch
    return scratch, env


def shown_window(pid):
    mapped = [w for w in x_windows(pid=pid) if w.mapped]
    return max(mapped, key=lambda w: w.width * w.height) if mapped else None


def first_paint(command, save_frame=None, prepare=None, check=None):
    """Seconds from exec to first paint of `command`'s window (the frame goes to `save_frame`).

    `prepare(env)` fills the fresh per-user folders before the start; `check(env)` looks at them
    once the program has ended and raises when the round did not run what it was meant to."""
    scratch, env = fresh_user_folders()
    try:
        if prepare:
            prepare(env)
        elapsed = run_to_first_paint(command, env, save_frame)
        if check:
            check(env)
        return elapsed
    finally:
        subprocess.run(["rm", "-rf", scratch], check=False)


def run_to_first_paint(command, env, save_frame):
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        window = None
        while time.monotonic() - start < TIMEOUT:
            if process.poll() is not None:
                raise RuntimeError(f"{command[0]} exited with status {process.returncode}")
            window = window or shown_window(process.pid)
            frame = screenshot(window.bbox) if window else None
            if frame and colour_count(frame, CONTENT_COLOURS) > CONTENT_COLOURS:
                elapsed = time.monotonic() - start
                if save_frame:
                    frame.save(save_frame)
                return elapsed
            time.sleep(0.01)
        raise RuntimeError(f"{command[0]} showed no content within {TIMEOUT:.0f}s")
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--frames", help="folder that keeps each program's first-paint frame of "
                        "the last round, to check what the measure took for a first paint")
    options = parser.parse_args()
    programs = {"shell": [options.shell], "bare": [options.bare]}
    x_connection()  # held for the whole run, so the display never resets between programs

    # One unmeasured round warms the file cache and the font cache for both.
    for command in programs.values():
        first_paint(command)

    times = {name: [] for name in programs}
    for round_number in range(options.rounds):
        order = list(programs) if round_number % 2 == 0 else list(reversed(programs))
        for name in order:
            frame = os.path.join(options.frames, f"{name}.png") if options.frames else None
            times[name].append(first_paint(programs[name], frame))
        print(f"round {round_number + 1}: shell {times['shell'][-1]:.3f}s  "
              f"bare {times['bare'][-1]:.3f}s", flush=True)

    shell = statistics.median(times["shell"])
    bare = statistics.median(times["bare"])
    print(f"median first paint: shell {shell:.3f}s, bare {bare:.3f}s "
          f"(min {min(times['shell']):.3f}s / {min(times['bare']):.3f}s, "
          f"{options.rounds} rounds)")
    print(f"ratio shell/bare: {shell / bare:.3f} (goal: at most 1.15)")


if __name__ == "__main__":
    main()
