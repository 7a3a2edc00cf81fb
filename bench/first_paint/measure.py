"""Measures exec -> first paint of the shell and of the bare web-view window.

Run on a private display (scripts/bench-first-paint.sh does this). "First paint" is the same
for both programs and needs nothing from either: the moment the program's mapped window first
shows rendered content, seen from outside by polling the window's pixels. A window that is
still a plain fill (the root's black, the toolkit's background, the web view's white, the page's
body colour) or caught half-drawn shows a handful of colours; the launcher's logo and anti-aliased
text show far more. Each round starts both programs afresh with empty per-user folders, and the
order alternates between rounds so neither always runs on a warmer system.

Memory is measured in rounds of their own: both programs start together with empty per-user
folders and, once both have run for a settled while (8 s from exec by default: the launcher reads
its analytics library after its first screen), the proportional set size (PSS, from
/proc/PID/smaps_rollup) of each program's UI process and of its web processes (the engine's
helpers that run the page, found as the UI process's children by name) is read at the same
moment. PSS shares a library's pages among every process on the machine that maps them: measured
one after the other, each side would be judged against whatever else ran at its moment (on a
shared machine the same program's UI process read from 30 to 86 MiB that way); side by side both
meet the same machine, and each other's share of the libraries they both map, alike. The ratio
printed is the median of the rounds' own ratios.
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
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e", "testbed"))
from shell_harness import colour_count, screenshot, x_connection, x_windows  # noqa: E402

CONTENT_COLOURS = 16  # more distinct colours than this in the window: content is on screen
TIMEOUT = 30.0
WEB_PROCESS = "WebKitWebProces"  # the web process's name as /proc shows it (cut to 15 bytes)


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


def start_program(command, env):
    return subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)


def stop_program(process):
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


def run_to_first_paint(command, env, save_frame):
    start = time.monotonic()
    process = start_program(command, env)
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
        stop_program(process)


def pss_kib(pid):
    """The process's proportional set size in KiB, from /proc/PID/smaps_rollup."""
    with open(f"/proc/{pid}/smaps_rollup", encoding="ascii") as rollup:
        for line in rollup:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    raise RuntimeError(f"no Pss line for process {pid}")


def children_named(pid, name):
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/children", encoding="ascii") as children:
                candidates = [int(child) for child in children.read().split()]
        except FileNotFoundError:
            continue
        for child in candidates:
            try:
                with open(f"/proc/{child}/comm", encoding="utf-8") as comm:
                    if comm.read().strip() == name:
                        found.append(child)
            except FileNotFoundError:
                pass
    return found


def settled_memory(command, process):
    """(UI process PSS, PSS of its web processes together) in KiB."""
    if process.poll() is not None:
        raise RuntimeError(f"{command[0]} exited with status {process.returncode}")
    web = children_named(process.pid, WEB_PROCESS)
    if not web:
        raise RuntimeError(f"{command[0]} runs no web process")
    return pss_kib(process.pid), sum(pss_kib(child) for child in web)


def memory_round(programs, order, settle):
    """Starts the programs in `order` side by side; {name: (UI PSS, web PSS)} in KiB, read
    `settle` seconds after the last start."""
    started = {}
    try:
        for name in order:
            scratch, env = fresh_user_folders()
            started[name] = (start_program(programs[name], env), scratch)
        time.sleep(settle)
        return {name: settled_memory(programs[name], process)
                for name, (process, _) in started.items()}
    finally:
        for process, scratch in started.values():
            stop_program(process)
            subprocess.run(["rm", "-rf", scratch], check=False)


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--frames", help="folder that keeps each program's first-paint frame of "
                        "the last round, to check what the measure took for a first paint")
    parser.add_argument("--memory-rounds", type=int, default=4)
    parser.add_argument("--settle", type=float, default=8.0,
                        help="seconds from exec to the memory measure")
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

    memory = {name: {"UI": [], "web": []} for name in programs}
    for round_number in range(options.memory_rounds):
        order = list(programs) if round_number % 2 == 0 else list(reversed(programs))
        for name, (ui, web) in memory_round(programs, order, options.settle).items():
            memory[name]["UI"].append(ui)
            memory[name]["web"].append(web)
        print(f"memory round {round_number + 1}: " + ", ".join(
            f"{name} UI {mib(memory[name]['UI'][-1])} web {mib(memory[name]['web'][-1])}"
            for name in programs) + "; UI ratio "
            f"{memory['shell']['UI'][-1] / memory['bare']['UI'][-1]:.3f}", flush=True)
    # Each round's ratio compares two figures read at one moment; how much the machine shares
    # moves both, so the median of those ratios holds better than the ratio of the medians.
    for process, goal in (("UI", " (goal: at most 1.15)"), ("web", "")):
        ratios = [shell / bare for shell, bare in zip(memory["shell"][process],
                                                      memory["bare"][process])]
        print(f"median {process} process PSS at {options.settle:g}s, side by side: "
              f"shell {mib(statistics.median(memory['shell'][process]))}, "
              f"bare {mib(statistics.median(memory['bare'][process]))}; "
              f"ratio shell/bare: {statistics.median(ratios):.3f}{goal}")


if __name__ == "__main__":
    main()
